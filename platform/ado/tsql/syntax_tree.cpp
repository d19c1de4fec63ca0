/*
 * Implements the tree's child lookup and turns a node's byte offset into a line:column place for
 * messages.
 */
#include "platform/ado/tsql/syntax_tree.h"

#include "platform/text/utf8.h"

namespace impexp::ado::tsql {

// Returns the earliest matching child; any later child of the same kind can only be reached by
// walking children.
const Node* Node::Find(NodeKind child_kind) const {
  for (const Node& child : children)
    if (child.kind == child_kind) return &child;
  return nullptr;
}

Position PositionOf(std::string_view text, size_t offset) {
  text::TextPosition at = text::PositionAt(text, offset);
  return {static_cast<int>(at.line), static_cast<int>(at.column)};
}

std::string ToString(Position position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

}  // namespace impexp::ado::tsql
