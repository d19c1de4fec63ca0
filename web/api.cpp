#include "web/api.h"

#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <functional>
#include <sstream>

#include "impexp/class_export.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/recordset.h"
#include "impexp/transfer_file.h"
#include "impexp/verify.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/host/folder_file.h"
#include "platform/text/strings.h"
#include "schema/schema.h"
#include "transfer/census_json.h"
#include "transfer/class_census.h"
#include "transfer/report_output.h"
#include "transfer/row_kinds.h"
#include "transfer/target_access.h"
#include "web/http_server.h"
#include "web/page_message.h"
#include "web/web_error.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace impexp::web {

namespace {

// JSON text; bytes that are not UTF-8 (a file's name or a parser's quote of a binary
// upload) become U+FFFD instead of failing the answer.
std::string JsonText(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A message as the page may show it: no secret, and files of the data folder by their
// names in it, not by the server's paths.
std::string PageText(std::string_view message, const DataFolder& folder) {
  std::string text = ado::RedactMessage(message);
  const std::string root = folder.root().string();
  for (size_t at; (at = text.find(root + "/")) != std::string::npos;)
    text.erase(at, root.size() + 1);
  for (size_t at; (at = text.find(root)) != std::string::npos;)
    text.replace(at, root.size(), "the data folder");
  return text;
}

// Runs `handle` and answers with its JSON, or with {"error": ...} (and "error_code", a
// database error's code as DatabaseCode::Text() gives it) and the status the failure
// calls for. Messages pass through the redaction of connection strings, so a
// password inside a driver's message never reaches the page.
template <typename Handler>
ApiReply Reply(const ApiContext& context, Handler&& handle) {
  const DataFolder& folder = context.places.folder();
  try {
    return {200, handle()};
  } catch (const WebError& e) {
    return {e.status(), WithMessage({{"error", PageText(e.what(), folder)}})};
  } catch (const com::Error& e) {
    json body = {{"error", PageText(e.description(), folder)}};
    if (std::string code = e.database_code().Text(); !code.empty()) body["error_code"] = code;
    return {422, WithMessage(std::move(body))};
  } catch (const std::exception& e) {
    return {500, WithMessage({{"error", PageText(e.what(), folder)}})};
  }
}

void Send(http::Response& res, const ApiReply& reply) {
  res.status = reply.status;
  res.set_content(JsonText(reply.body), "application/json; charset=utf-8");
}

std::string StringAt(const json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end() || !found->is_string())
    throw WebError(400, std::string("\"") + key + "\" must be a text");
  return found->get<std::string>();
}

int32_t ClassAt(const json& body, const char* key, int32_t fallback) {
  auto found = body.find(key);
  if (found == body.end() || found->is_null()) return fallback;
  if (!found->is_number_integer() || found->get<int64_t>() <= 0 ||
      found->get<int64_t>() > INT32_MAX)
    throw WebError(400, std::string("\"") + key + "\" must be a positive payroll class number");
  return found->get<int32_t>();
}

PlaceName PlaceAt(const json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end() || !found->is_object())
    throw WebError(400, std::string("\"") + key + "\" must name a database");
  return {StringAt(*found, "kind"), StringAt(*found, "name")};
}

transfer::Sections SectionsAt(const json& body) {
  auto found = body.find("sections");
  if (found == body.end() || found->is_null() || found->empty()) return transfer::Sections::All();
  if (!found->is_array()) throw WebError(400, "\"sections\" must be a list");
  transfer::Sections s;
  for (const auto& item : *found) {
    std::string name = item.is_string() ? item.get<std::string>() : "";
    const exporting::SectionInfo* named = nullptr;
    for (const exporting::SectionInfo& section : exporting::kSections)
      if (name == section.page_name) named = &section;
    if (!named) throw WebError(400, "unknown section \"" + name + "\"");
    s.*named->wanted = true;
  }
  return s;
}

// The page's names of the sections chosen ("dep", "pa-item", ...).
std::vector<std::string> SectionNames(const transfer::Sections& s) {
  std::vector<std::string> names;
  for (const exporting::SectionInfo& section : exporting::kSections)
    if (s.*section.wanted) names.push_back(section.page_name);
  return names;
}

// The census of a database. A named connection that cannot be reached is reported by
// its name only: the driver's message names the server, port, database and user, which
// the connections file keeps from the page.
transfer::Census CensusOf(const Database& db) {
  try {
    return transfer::TakeCensus(db.dsn);
  } catch (const com::Error& e) {
    if (db.key.starts_with("connection:") && IsConnectionFailure(e))
      throw WebError(422, "cannot connect to \"" + db.label + "\"");
    throw;
  }
}

// Refuses, before anything is read or written, a database without the payroll tables
// (the census says so, and how to create one) and a source without the class.
void RequireClass(const Database& source, int32_t payroll_class) {
  transfer::Census census = CensusOf(source);
  std::string held;
  for (const auto& c : census.classes) {
    if (c.payroll_class == payroll_class) return;
    held += (held.empty() ? "" : ", ") + std::to_string(c.payroll_class);
  }
  throw WebError(
      422, "\"" + source.label + "\" holds no payroll class " + std::to_string(payroll_class) +
               (held.empty() ? std::string(" (it holds none)") : " (it holds " + held + ")"));
}

// The one class a transfer file holds, counted from its recordsets (the rows of each
// kind, a tree's by its detail rows), under the census's keys. The file is read as an
// upload is checked, keeping none of its rows.
json TransferFileClasses(const transfer::TransferFile& file) {
  auto rows = [&counts = file.row_counts](transfer::RowKind kind) -> int64_t {
    const transfer::RowKindInfo& info = transfer::KindOf(kind);
    auto found = counts.find(info.tree() ? info.detail_list : info.list);
    return found == counts.end() ? 0 : found->second;
  };
  using K = transfer::RowKind;
  transfer::ClassCounts counts;
  counts.payroll_class = file.origin.payroll_class;
  counts.departments = rows(K::kDepartment);
  counts.employees = rows(K::kEmployee);
  counts.formulas = rows(K::kFormula);
  counts.zero_set_rules = rows(K::kZeroSet);
  counts.tax_tables = rows(K::kTaxTable);
  counts.tax_items = rows(K::kTaxItem);
  counts.tax_inits = rows(K::kTaxInit);
  return {{"classes", json::array({json(transfer::ClassCountsJson(counts))})},
          {"transfer_file",
           {{"exported_at", file.origin.exported_at}, {"sections", file.origin.sections}}}};
}

// The head and the columns of transfer file `name` of the folder, checked whole but
// without its rows, so that memory stays small whatever its size.
transfer::TransferFile CheckTransferIn(const Places& places, const std::string& name) {
  std::unique_ptr<host::FolderFileReader> file = places.folder().Open(name);
  try {
    return transfer::CheckTransfer(file->stream(), name);
  } catch (const transfer::TransferFileError& e) {
    throw WebError(422, e.what());
  }
}

// The worker's recipe for the rows of a job: export the class from a source database,
// or read a transfer file from the data folder.
std::function<transfer::ImportPlan(transfer::RunDescription&)> PlanMaker(
    const ApiContext& context, const PlaceName& source, int32_t source_class, int32_t target_class,
    const transfer::Sections& sections, bool with_parents, std::string& source_label) {
  if (source.kind == "transfer") {
    context.places.folder().Open(source.name);  // refused now rather than on the worker
    source_label = source.name;
    return [folder = context.places.folder(), name = source.name,
            target_class](transfer::RunDescription& run) {
      transfer::TransferFile file = transfer::ReadTransfer(folder.Open(name)->stream(), name);
      run.sections = file.origin.sections;
      return transfer::BuildImportPlan(*file.list, transfer::ReferencesFromList(*file.references),
                                       target_class, /*warn_unknown_columns=*/true);
    };
  }
  Database db = context.places.Resolve(source);
  RequireClass(db, source_class);
  source_label = db.label;
  return [dsn = db.dsn, source_class, target_class, sections,
          with_parents](transfer::RunDescription&) {
    transfer::ClassExport exported = [&] {
      host::Runtime runtime;
      return transfer::ExportClass(runtime, dsn, source_class, sections, {}, {}, with_parents);
    }();
    return transfer::BuildImportPlan(*exported.list, exported.references, target_class);
  };
}

// A count given as digits (as a query gives it), or `fallback` when it is not given.
size_t CountAt(const json& request, const char* key, size_t fallback) {
  auto found = request.find(key);
  if (found == request.end() || found->is_null()) return fallback;
  if (found->is_number_unsigned()) return found->get<size_t>();
  std::string text = found->is_string() ? found->get<std::string>() : "-";
  if (text.empty()) return fallback;
  if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw WebError(400, std::string("\"") + key + "\" must be a whole number");
  return std::stoul(text);
}

// A true/false of the request, false when it is not given.
bool FlagAt(const json& request, const char* key) {
  auto found = request.find(key);
  if (found == request.end() || found->is_null()) return false;
  if (!found->is_boolean()) throw WebError(400, std::string("\"") + key + "\" is true or false");
  return found->get<bool>();
}

// A text of the request, "" when it is not given.
std::string TextAt(const json& request, const char* key) {
  auto found = request.find(key);
  return found != request.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool Contains(const std::string& text, const std::string& needle) {
  if (needle.empty()) return true;
  return text::AsciiLower(text).find(text::AsciiLower(needle)) != std::string::npos;
}

// The report as the command's --report writes it, for a download; a CSV always with a
// byte-order mark, as a spreadsheet on Chinese Windows reads one without it in the
// system's code page.
std::string ReportText(const transfer::TransferReport& report, const std::string& extension) {
  std::ostringstream text;
  transfer::WriteReport(report, extension == ".json", text, /*bom=*/true);
  return text.str();
}

// A part of a download's name: a file's name without its extension, with what a file
// name cannot hold replaced by '_'.
std::string NamePart(const std::string& label) {
  std::string part = fs::path(label).stem().string();
  for (char& c : part)
    if (c == '/' || c == '\\' || c == '"' || c == ' ' || static_cast<unsigned char>(c) < 0x20)
      c = '_';
  return part.empty() ? "_" : part;
}

// "impexp-<source>-<target>-<class>-<date>.csv": a report's download says what it is of.
std::string ReportFileName(const JobRequest& job, const std::string& extension) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return "impexp-" + NamePart(job.source_label) + "-" + NamePart(job.target_label) + "-" +
         std::to_string(job.source_class) + "-" + date + extension;
}

// The Content-Disposition of a download named `name`: the name as UTF-8 for browsers
// that read it, and with '_' for each byte beyond ASCII for those that do not.
std::string AttachmentHeader(const std::string& name) {
  std::string plain, encoded;
  for (unsigned char c : name) {
    plain += c < 0x80 ? static_cast<char>(c) : '_';
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// The uploaded body from its start, read through a descriptor of its own.
struct UploadStream {
  explicit UploadStream(int body_file)
      : buffer(::dup(body_file), std::ios::in | std::ios::binary), in(&buffer) {
    ::lseek(body_file, 0, SEEK_SET);
  }
  __gnu_cxx::stdio_filebuf<char> buffer;
  std::istream in;
};

// A new file `name` of the data folder, written whole and then put in place; a name
// taken meanwhile (by a file or a link) is refused and left as it is.
void PlaceInFolder(const std::string& name, const std::function<void(const std::string&)>& place) {
  try {
    place(name);
  } catch (const host::FolderFileError& e) {
    throw WebError(e.name_taken() ? 409 : 500,
                   "cannot write \"" + name + "\" into the data folder: " + e.reason());
  }
}

void WriteInFolder(const DataFolder& folder, const std::string& name,
                   const std::function<void(std::ostream&)>& write) {
  PlaceInFolder(name, [&](const std::string& relative) {
    host::WriteFileInFolder(folder.root(), relative, false, write);
  });
}

}  // namespace

ApiReply ListPlaces(ApiContext& context, const json&) {
  return Reply(context, [&] {
    json files = json::array();
    for (const auto& entry : context.places.folder().List())
      files.push_back({{"name", entry.name},
                       {"kind", entry.kind == FileKind::kDatabase ? "database" : "transfer"},
                       {"bytes", entry.bytes}});
    return json{{"files", files}, {"connections", context.places.ConnectionNames()}};
  });
}

ApiReply CreateDatabase(ApiContext& context, const json& request) {
  return Reply(context, [&] {
    std::string name = StringAt(request, "name");
    if (text::TrimBlanks(name).empty()) throw WebError(400, "give the new database a name");
    if (!IsDatabaseName(name)) name += ".db";
    // SQLite keeps its journal beside the file, under the name and "-journal".
    if (fs::path(name).filename().string().size() + std::strlen("-journal") > NAME_MAX)
      throw WebError(400, "the name \"" + name + "\" is too long for a database file");
    fs::path path = context.places.folder().Fresh(name);
    Places::FileDsn(path.string());  // refuses names the property string cannot carry
    // Made in a folder of this process's own, then copied in as every new file of the
    // data folder is: a link planted at the name is neither followed nor replaced.
    host::PrivateFolder made;
    schema::CreatePayrollDatabase((made.path() / "new.db").string(), false);
    PlaceInFolder(name, [&](const std::string& relative) {
      host::CopyFileIntoFolder(made.path() / "new.db", context.places.folder().root(), relative);
    });
    return json{{"name", name}};
  });
}

ApiReply ListClasses(ApiContext& context, const json& request) {
  return Reply(context, [&] {
    PlaceName place{TextAt(request, "kind"), TextAt(request, "name")};
    if (place.kind == "transfer")
      return TransferFileClasses(CheckTransferIn(context.places, place.name));
    return json(transfer::CensusObject(CensusOf(context.places.Resolve(place))));
  });
}

ApiReply StartJob(ApiContext& context, const json& body) {
  return Reply(context, [&] {
    std::string mode = StringAt(body, "mode");
    if (mode != "preview" && mode != "run")
      throw WebError(400, "\"mode\" is \"preview\" or \"run\"");
    PlaceName source = PlaceAt(body, "source");
    PlaceName target_place = PlaceAt(body, "target");
    Database target = context.places.Resolve(target_place);
    JobRequest request;
    request.source_kind = source.kind;
    request.target_kind = target_place.kind;
    request.dry_run = mode == "preview";
    request.source_class = ClassAt(body, "class", 0);
    if (source.kind == "transfer" && request.source_class == 0) {
      request.source_class = CheckTransferIn(context.places, source.name).origin.payroll_class;
      // The class the file says it came from, checked as a class given by hand is.
      if (request.source_class <= 0)
        throw WebError(422, "\"" + source.name + "\" names payroll class " +
                                std::to_string(request.source_class) +
                                ", which is not a positive class number; choose a target class");
    }
    if (request.source_class == 0) throw WebError(400, "choose a payroll class");
    request.target_class = ClassAt(body, "target_class", request.source_class);
    CensusOf(target);  // refuses a target without the payroll tables
    // Refused now, with the page's names, rather than on the worker.
    const transfer::Database written = transfer::DatabaseOfDsn(target.dsn, target.label);
    if (source.kind != "transfer") {
      Database from = context.places.Resolve(source);
      transfer::RequireDistinctDatabases(transfer::DatabaseOfDsn(from.dsn, from.label), written);
    }
    transfer::RequireWritableTarget(written, 0);
    transfer::Sections sections = SectionsAt(body);
    // Departments above the class's rows come along as tree nodes only (from a database).
    const bool with_parents = source.kind != "transfer" && FlagAt(body, "with_parents");
    request.make_plan = PlanMaker(context, source, request.source_class, request.target_class,
                                  sections, with_parents, request.source_label);
    request.target_label = target.label;
    request.target_key = target.key;
    request.target_dsn = target.dsn;
    request.sections =
        source.kind == "transfer" ? std::vector<std::string>() : SectionNames(sections);
    request.run.verb = source.kind == "transfer" ? "import" : "transfer";
    request.run.source = request.source_label;
    request.run.target = target.label;
    request.run.source_class = request.source_class;
    request.run.target_class = request.target_class;
    if (source.kind != "transfer") request.run.sections = sections.Names();
    request.run.with_parents = with_parents;
    return context.jobs.Start(std::move(request))->Status();
  });
}

ApiReply ListJobs(ApiContext& context, const json&) {
  return Reply(context, [&] {
    json jobs = json::array();
    for (const auto& job : context.jobs.All()) jobs.push_back(job->Status());
    return json{{"jobs", jobs}};
  });
}

ApiReply JobStatus(ApiContext& context, const json& request) {
  return Reply(context, [&] { return context.jobs.Find(TextAt(request, "job"))->Status(); });
}

ApiReply CancelJob(ApiContext& context, const json& request) {
  return Reply(context, [&] {
    auto job = context.jobs.Find(TextAt(request, "job"));
    job->Cancel();
    return job->Status();
  });
}

ApiReply JobRows(ApiContext& context, const json& request) {
  return Reply(context, [&] {
    auto results = context.jobs.Find(TextAt(request, "job"))->Results();
    if (!results) throw WebError(409, "the job has no report yet");
    std::string kind = TextAt(request, "kind"), outcome = TextAt(request, "outcome"),
                query = TextAt(request, "q");
    size_t offset = CountAt(request, "offset", 0), limit = CountAt(request, "limit", 200);
    json rows = json::array();
    size_t matching = 0;
    for (const auto& row : results->report.rows) {
      if (!kind.empty() && kind != transfer::RowKindName(row.kind)) continue;
      if (!outcome.empty() && outcome != transfer::RowResultName(row.result)) continue;
      auto found = results->names.find({static_cast<int>(row.kind), row.key});
      const std::string name = found == results->names.end() ? "" : found->second;
      if (!Contains(row.key, query) && !Contains(name, query)) continue;
      if (matching >= offset && rows.size() < limit)
        rows.push_back(RowJson(row, name, results->names));
      ++matching;
    }
    return json{{"matching", matching}, {"offset", offset}, {"rows", rows}};
  });
}

ApiDownload JobReport(ApiContext& context, const json& request) {
  ApiDownload download;
  download.reply = Reply(context, [&] {
    std::string job = TextAt(request, "job"), format = TextAt(request, "format");
    if (format != "csv" && format != "json")
      throw WebError(400, "\"format\" is \"csv\" or \"json\"");
    auto report = context.jobs.Find(job)->Report();
    if (!report) throw WebError(409, "the job has no report yet");
    std::string extension = "." + format;
    download.text = ReportText(*report, extension);
    download.content_type =
        format == "csv" ? "text/csv; charset=utf-8" : "application/json; charset=utf-8";
    download.file_name = ReportFileName(context.jobs.Find(job)->request(), extension);
    return json::object();
  });
  return download;
}

ApiReply VerifyClass(ApiContext& context, const json& body) {
  return Reply(context, [&] {
    Database source = context.places.Resolve(PlaceAt(body, "source"));
    Database target = context.places.Resolve(PlaceAt(body, "target"));
    int32_t source_class = ClassAt(body, "class", 0);
    if (source_class == 0) throw WebError(400, "choose a payroll class");
    int32_t target_class = ClassAt(body, "target_class", source_class);
    RequireClass(source, source_class);
    CensusOf(target);  // refuses a target without the payroll tables
    transfer::VerifyResult result =
        transfer::Verify(source.dsn, source_class, target.dsn, target_class, SectionsAt(body));
    auto listed = [](const std::vector<transfer::VerifyDifference>& found) {
      json rows = json::array();
      for (const auto& d : found)
        rows.push_back({{"kind", transfer::RowKindName(d.kind)},
                        {"key", d.key},
                        {"what", d.what},
                        {"what_message", PageMessage(d.what)}});
      return rows;
    };
    return json{{"rows_compared", result.rows_compared},
                {"agrees", result.Agrees()},
                {"differences", listed(result.differences)},
                {"missing", listed(result.missing)},
                {"unmatched", listed(result.unmatched)}};
  });
}

ApiReply ExportClass(ApiContext& context, const json& body) {
  return Reply(context, [&] {
    Database source = context.places.Resolve(PlaceAt(body, "source"));
    int32_t source_class = ClassAt(body, "class", 0);
    if (source_class == 0) throw WebError(400, "choose a payroll class");
    RequireClass(source, source_class);
    std::string name = StringAt(body, "name");
    if (fs::path(name).extension() != ".json") name += ".json";
    context.places.folder().Fresh(name);
    transfer::Sections sections = SectionsAt(body);
    // Streamed section by section into the file, as the command's export writes it:
    // the class is never whole in memory.
    WriteInFolder(context.places.folder(), name, [&](std::ostream& out) {
      host::Runtime runtime;
      transfer::ExportClassToStream(runtime, source.dsn, source_class, sections, {}, {},
                                    transfer::MakeOrigin(source_class, sections.Names()), out);
    });
    return json{{"name", name}};
  });
}

// The upload arrives as a file (never whole in memory), is read once to check it
// (keeping no rows) and copied into the folder.
ApiReply UploadTransferFile(ApiContext& context, const json& request, int body_file) {
  return Reply(context, [&] {
    std::string name = TextAt(request, "name");
    if (fs::path(name).extension() != ".json")
      throw WebError(400, "a transfer file's name ends in .json");
    context.places.folder().Fresh(name);
    if (body_file < 0) throw WebError(400, "the upload is empty");
    try {
      UploadStream upload(body_file);
      transfer::CheckTransfer(upload.in, name);
    } catch (const transfer::TransferFileError& e) {
      throw WebError(422, e.what());
    }
    // Created under a name of its own and renamed to `name` only if nothing took that
    // name meanwhile: a link planted there while the upload was read is not followed.
    WriteInFolder(context.places.folder(), name, [&](std::ostream& out) {
      UploadStream upload(body_file);
      out << upload.in.rdbuf();
    });
    return json{{"name", name}};
  });
}

namespace {

// A GET route's request: its query's parameters (the first of each name) as texts.
json QueryOf(const http::Request& req) {
  json request = json::object();
  for (const auto& [key, value] : req.params)
    if (!request.contains(key)) request[key] = value;
  return request;
}

// A POST route's request: its body, which must be a JSON object.
json BodyOf(const http::Request& req) {
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) throw WebError(400, "the request body must be a JSON object");
  return body;
}

using Route = ApiReply (*)(ApiContext&, const json&);

// The JSON of a request as `read` gives it, with the path's job id, answered by `route`.
template <typename Read>
http::Handler Handle(ApiContext& context, Route route, Read read) {
  return [&context, route, read](const http::Request& req, http::Response& res) {
    ApiReply reply = Reply(context, [&] { return read(req); });
    if (reply.status == 200) {
      if (req.matches.size() > 1) reply.body["job"] = req.matches[1];
      reply = route(context, reply.body);
    }
    Send(res, reply);
  };
}

}  // namespace

void AddApiRoutes(http::Server& server, ApiContext& context) {
  auto get = [&](const std::string& pattern, Route route) {
    server.Get(pattern, Handle(context, route, QueryOf));
  };
  auto post = [&](const std::string& pattern, Route route) {
    server.Post(pattern, Handle(context, route, BodyOf));
  };
  get("/api/places", ListPlaces);
  post("/api/databases", CreateDatabase);
  get("/api/classes", ListClasses);
  post("/api/jobs", StartJob);
  get("/api/jobs", ListJobs);
  get(R"(/api/jobs/([A-Za-z0-9]+))", JobStatus);
  server.Post(R"(/api/jobs/([A-Za-z0-9]+)/cancel)",
              Handle(context, CancelJob, [](auto&) { return json::object(); }));
  get(R"(/api/jobs/([A-Za-z0-9]+)/rows)", JobRows);
  server.Get(R"(/api/jobs/([A-Za-z0-9]+)/report\.(csv|json))", [&](const http::Request& req,
                                                                   http::Response& res) {
    ApiDownload download =
        JobReport(context, {{"job", req.matches[1]}, {"format", req.matches[2]}});
    if (download.reply.status != 200) return Send(res, download.reply);
    res.set_content(std::move(download.text), download.content_type);
    res.set_header("Content-Disposition", AttachmentHeader(download.file_name));
  });
  post("/api/verify", VerifyClass);
  post("/api/export", ExportClass);
  server.PostFile("/api/upload", [&](const http::Request& req, http::Response& res) {
    Send(res, UploadTransferFile(context, QueryOf(req), req.body_file));
  });
}

}  // namespace impexp::web
