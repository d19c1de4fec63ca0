#include "web/page_message.h"

#include "transfer/messages.h"

namespace impexp::web {

namespace {
constexpr std::string_view kSummary = "summary.";  // the keys of the summary's texts
}  // namespace

nlohmann::json PageMessage(std::string_view english, std::string_view key_prefix) {
  std::optional<transfer::Message> message = transfer::Recognise(english, key_prefix);
  if (!message) return nullptr;
  std::string in_page = message->key + ".in_page";
  if (transfer::HasMessage(in_page)) message->key = in_page;
  // An argument that is itself a message comes as one (the page shows it in the user's
  // language); a kind of row stays its name, which the page looks up itself.
  nlohmann::json args = nlohmann::json::object();
  for (const auto& [name, value] : message->args) {
    std::optional<transfer::Message> inner = transfer::ArgumentMessage(name, value);
    if (!inner || name == "kind" || name.ends_with("_kind"))
      args[name] = value;
    else if (name == "kinds" || name.ends_with("_kinds") || name == "list")
      args[name] = {{"key", inner->key}, {"args", inner->args}};
    else
      args[name] = PageMessage(value);
  }
  return {{"key", message->key}, {"args", std::move(args)}};
}

nlohmann::json WithGroupMessages(nlohmann::json groups) {
  // A cause is read among the summary's own texts: "1 tax item member linked to no
  // payroll item: payroll item 7 is not in the target" also fits a finding of verify.
  for (nlohmann::json& group : groups) {
    group["what_message"] = PageMessage(group.value("what", ""), kSummary);
    const std::string next_step = group.value("next_step", "");
    group["next_step_message"] = next_step.empty() ? nullptr : PageMessage(next_step, kSummary);
  }
  return groups;
}

nlohmann::json WithMessage(nlohmann::json body) {
  auto error = body.find("error");
  if (error != body.end() && error->is_string())
    if (nlohmann::json message = PageMessage(error->get<std::string>()); !message.is_null())
      body["message"] = std::move(message);
  return body;
}

}  // namespace impexp::web
