#pragma once
// The suite's services as the command and the Python module use them: the default
// stand-ins, with a sound database holding every table of the schema, the resource
// folder found at run time and no rights file.
namespace impexp::transfer {

// Registers them in the component registry; called once per process, before the first
// export, import or check.
void RegisterDefaultServices();

// Registers the default stand-in of each service that has nothing registered under its
// ProgID, and leaves what a program (or a test) registered itself: what the library's
// one-call entry points do before their work.
void RegisterMissingServices();

}  // namespace impexp::transfer
