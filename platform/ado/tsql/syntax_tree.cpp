#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

const Node* Node::Find(NodeKind child_kind) const {
  for (const Node& child : children)
    if (child.kind == child_kind) return &child;
  return nullptr;
}

Position PositionOf(std::string_view text, size_t offset) {
  Position position;
  if (offset > text.size()) offset = text.size();
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++position.column;  // a continuation byte belongs to the character before it
    }
  }
  return position;
}

std::string ToString(Position position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

}  // namespace impexp::ado::tsql
