// impexp serve: the transfer as a page in the browser, served from this machine.
#include <signal.h>

#include <iostream>
#include <memory>
#include <thread>

#include "cli/cli_support.h"
#include "cli/verb_spec.h"
#include "cli/verbs.h"
#include "web/server.h"

namespace impexp::cli {

namespace {

struct ServeCommand {
  web::ServeOptions options;
  int32_t port = 8470;
  int64_t max_body_mb = 256;
  int64_t max_jobs = static_cast<int64_t>(web::ServeOptions().max_jobs);
};

int RunServe(ServeCommand o) {
  // The options' ranges are checked where they are declared (VerbSpec::Number).
  o.options.max_jobs = static_cast<size_t>(o.max_jobs);
  o.options.port = o.port;
  o.options.max_body_bytes = static_cast<size_t>(o.max_body_mb) << 20;
  // Ctrl-C and SIGTERM end the server from a thread of their own, not from a handler;
  // they are blocked before any thread starts, so every thread inherits that.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  web::WebServer server(o.options);
  server.Bind();
  if (!web::IsLoopback(o.options.bind))
    std::cerr << "impexp serve: warning: listening on " << o.options.bind
              << ", not only on this machine: anyone who can reach it and learns the token "
                 "can read and change the databases it offers\n";
  std::cout << "impexp serve: open " << server.Url() << '\n'
            << "(press Ctrl-C to stop)" << std::endl;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.Stop();
  });
  server.Listen();
  // Wakes the signal thread when the server ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return kExitOk;
}

}  // namespace

VerbSpec ServeVerb() {
  auto o = std::make_shared<ServeCommand>();
  VerbSpec verb{"serve", "Serve a page in the browser that previews, runs and reports transfers",
                "impexp serve --data /srv/payroll",
                "The page offers the database files (.db, .sqlite) and transfer files of the "
                "data folder, and the connections named in the connections file, a JSON object "
                "of names to connection strings (only the names reach the browser). Open the "
                "address printed at start: it carries the token every request needs."};
  verb.Add("--data", &o->options.data_dir,
           "Folder of the database and transfer files the page may use")
      .Value("DIR")
      .Required();
  verb.Add("--connections", &o->options.connections_file,
           "JSON file of connection names to connection strings")
      .Value("FILE")
      .ExistingFile();
  verb.Add("--bind", &o->options.bind, "Address to listen on").Value("ADDR").ShowDefault();
  verb.Add("--port", &o->port, "Port to listen on (0: any free port)")
      .Value("N")
      .ShowDefault()
      .Number("a port number from 0 to 65535", 0, 65535);
  verb.Add("--max-body", &o->max_body_mb, "Largest request or upload, in MB")
      .Value("MB")
      .ShowDefault()
      .Number("a size in MB from 1 to 1048576", 1, int64_t{1} << 20);
  verb.Add("--max-jobs", &o->max_jobs,
           "Most previews and runs at once, over all targets (more are refused until one ends)")
      .Value("N")
      .ShowDefault()
      .Number("a number of jobs from 1 to 64", 1, 64);
  verb.run = [o] { return RunServe(*o); };
  return verb;
}

}  // namespace impexp::cli
