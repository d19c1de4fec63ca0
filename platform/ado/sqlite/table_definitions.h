#pragma once
// The table definitions of T-SQL (ALTER TABLE ... ADD, CREATE TABLE) as the SQLite
// statements that make the same columns with the driver's types, from the syntax tree.
// Internal to the SQLite driver.
#include <string>
#include <vector>

namespace impexp::ado::tsql {
struct Node;
}

namespace impexp::ado::sqlite {

// ALTER TABLE t ADD c type [...] [, c2 type2 ...] with SQL Server types, as the SQLite
// statements that add the same columns ("ALTER TABLE "t" ADD COLUMN "c" NVARCHAR(80)
// COLLATE TSQL"). Throws com::Error with SQL Server's message for a size or type that
// SQL Server rejects (nvarchar( 0), nvarchar(5000), an unknown type).
struct AlterTableAdd {
  std::string table;                    // as written, unquoted
  std::vector<std::string> columns;     // column names, unquoted
  std::vector<std::string> statements;  // one SQLite ALTER TABLE per column
};
// The same from a parsed ALTER TABLE ... ADD (a tsql::NodeKind::kAlterTableAdd node).
AlterTableAdd AlterTableAddOf(const tsql::Node& alter);
// A parsed CREATE TABLE (kCreateTable) as the SQLite statements that make the same table:
// `columns` empty, `statements` the CREATE TABLE with the driver's column types (an
// IDENTITY column is the table's AUTOINCREMENT row id; another declared key stays
// UNIQUE) and, for a seed other than 1, the sequence row that makes the first number the
// seed. Throws com::Error with SQL Server's message for what SQL Server refuses (2744,
// 2749, the type's) and a refusal for an increment other than 1.
AlterTableAdd CreateTableOf(const tsql::Node& create);

}  // namespace impexp::ado::sqlite
