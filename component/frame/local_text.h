#pragma once
// LocalText: the user's-language form of a built-in Simplified Chinese text.
#include <string>
#include <string_view>

namespace impexp::frame {

// The resource file base name the component's texts live under.
inline constexpr const char* kResFileBaseName = "qlx";

// For language "CHS" (any letter case) the text unchanged; otherwise what the thread's
// resource loader (Pz8RESLOADER.Loader, created on first need) returns for the text.
// Never throws: on any failure the text comes back unchanged. The caller's pending
// error (com::Err()) is left exactly as it was, every field.
std::string LocalText(std::string_view text, std::string_view language);

// Drops this thread's loader, so that the next lookup creates a new one. The component
// itself never releases it; tests use this to start from a thread without a loader.
void ResetLocalTextLoader();

}  // namespace impexp::frame
