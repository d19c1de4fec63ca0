#pragma once
// The shape of a syntax tree in one line, for tests that check how a text was grouped:
// "(OR a (AND b c))". Leaves show their text; other nodes their kind's operator or name.
#include <string>

#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

inline std::string Shape(const Node& node) {
  switch (node.kind) {
    case NodeKind::kName: {
      std::string name;
      for (const Node& part : node.children) name += (name.empty() ? "" : ".") + part.text;
      return name;
    }
    case NodeKind::kNumber:
    case NodeKind::kVariable:
    case NodeKind::kIdentifier:
      return node.text;
    case NodeKind::kString:
      return (node.flag ? "N'" : "'") + node.text + "'";
    default:
      break;
  }
  std::string head;
  switch (node.kind) {
    case NodeKind::kUnary:
    case NodeKind::kOperator:
      head = node.text;
      break;
    case NodeKind::kParens:
      head = "()";
      break;
    case NodeKind::kBetween:
      head = node.flag ? "NOT-BETWEEN" : "BETWEEN";
      break;
    case NodeKind::kLike:
      head = node.flag ? "NOT-LIKE" : "LIKE";
      break;
    case NodeKind::kIsNull:
      head = node.flag ? "IS-NOT-NULL" : "IS-NULL";
      break;
    case NodeKind::kInList:
      head = node.flag ? "NOT-IN" : "IN";
      break;
    case NodeKind::kFunction:
      head = node.text + "()";
      break;
    default:
      head = "node" + std::to_string(static_cast<int>(node.kind));
  }
  std::string out = "(" + head;
  for (const Node& child : node.children) out += " " + Shape(child);
  return out + ")";
}

}  // namespace impexp::ado::tsql
