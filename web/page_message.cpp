#include "web/page_message.h"

#include "transfer/messages.h"

namespace impexp::web {

nlohmann::json PageMessage(std::string_view english) {
  std::optional<transfer::Message> message = transfer::Recognise(english);
  if (!message) return nullptr;
  std::string in_page = message->key + ".in_page";
  if (transfer::HasMessage(in_page)) message->key = in_page;
  return {{"key", message->key}, {"args", message->args}};
}

nlohmann::json WithMessage(nlohmann::json body) {
  auto error = body.find("error");
  if (error != body.end() && error->is_string())
    if (nlohmann::json message = PageMessage(error->get<std::string>()); !message.is_null())
      body["message"] = std::move(message);
  return body;
}

}  // namespace impexp::web
