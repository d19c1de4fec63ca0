// The T-SQL parser and printer: what each construct of the subset reads as and prints
// back to, how expressions group, and how everything outside the subset is refused.
#include "platform/ado/tsql/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ado/tsql/printer.h"
#include "tests/platform/tsql/tree_shape.h"

namespace impexp::ado::tsql {
namespace {

struct PrintCase {
  const char* sql;
  const char* printed;  // the canonical form, statements ended by ";\n"
};

// Parses `sql`, expects `printed` back, and the printed text to parse to the same tree.
void ExpectRoundTrip(const PrintCase& c) {
  SCOPED_TRACE(c.sql);
  ParseResult first = ParseBatch(c.sql);
  ASSERT_TRUE(first.ok()) << first.error->message;
  std::string printed = Print(first.tree);
  EXPECT_EQ(printed, c.printed);
  ParseResult second = ParseBatch(printed);
  ASSERT_TRUE(second.ok()) << second.error->message;
  EXPECT_EQ(Print(second.tree), printed);
}

TEST(TsqlParser, Queries) {
  const PrintCase cases[] = {
      {"select a, b from t", "SELECT a, b FROM t;\n"},
      {"SELECT DISTINCT TOP 5 a FROM t", "SELECT DISTINCT TOP (5) a FROM t;\n"},
      {"select top (@n) * from t", "SELECT TOP (@n) * FROM t;\n"},
      {"select top 10 percent * from t", "SELECT TOP (10) PERCENT * FROM t;\n"},
      {"select all a from t", "SELECT a FROM t;\n"},
      {"select a x, b as y, 'lit' 'z', w = c + 1 from t",
       "SELECT a AS x, b AS y, 'lit' AS z, c + 1 AS w FROM t;\n"},
      // An alias before '=' keeps its place when the expression begins with "name =".
      {"select x = a = 1, y = a + 1, z = @v = 2", "SELECT x = a = 1, a + 1 AS y, z = @v = 2;\n"},
      {"select t.*, dbo.t.c from dbo.t", "SELECT t.*, dbo.t.c FROM dbo.t;\n"},
      {"select a from t1 join t2 on t1.k = t2.k left outer join t3 on t3.k = t1.k "
       "right join t4 on 1 = 1 full outer join t5 on 1 = 1 cross join t6",
       "SELECT a FROM t1 INNER JOIN t2 ON t1.k = t2.k LEFT JOIN t3 ON t3.k = t1.k RIGHT JOIN "
       "t4 ON 1 = 1 FULL JOIN t5 ON 1 = 1 CROSS JOIN t6;\n"},
      {"select d.a from (select a from t) as d, u x",
       "SELECT d.a FROM (SELECT a FROM t) AS d, u AS x;\n"},
      {"select a, count(*) from t where b > 0 group by a having count(*) > 1 order by a desc, 2",
       "SELECT a, count(*) FROM t WHERE b > 0 GROUP BY a HAVING count(*) > 1 ORDER BY a DESC, "
       "2;\n"},
      {"select a from t union all select b from u union select c from v order by 1 asc",
       "SELECT a FROM t UNION ALL SELECT b FROM u UNION SELECT c FROM v ORDER BY 1 ASC;\n"},
      {"(select 1) union (select 2)", "(SELECT 1) UNION (SELECT 2);\n"},
      {"select (select max(a) from t) + 1, ((select 1))",
       "SELECT (SELECT max(a) FROM t) + 1, ((SELECT 1));\n"},
      {"select count(distinct a), sum(all b) from t", "SELECT count(DISTINCT a), sum(b) FROM t;\n"},
  };
  for (const PrintCase& c : cases) ExpectRoundTrip(c);
}

TEST(TsqlParser, Predicates) {
  const PrintCase cases[] = {
      {"select 1 where a in (1, 2) and b not in (select b from u) and exists (select * from v)",
       "SELECT 1 WHERE a IN (1, 2) AND b NOT IN (SELECT b FROM u) AND EXISTS (SELECT * FROM v);\n"},
      {"select 1 where a between 1 and 3 and b not between 'a' and 'b'",
       "SELECT 1 WHERE a BETWEEN 1 AND 3 AND b NOT BETWEEN 'a' AND 'b';\n"},
      {"select 1 where a like 'F[_]%' and b not like 'x!%' escape '!'",
       "SELECT 1 WHERE a LIKE 'F[_]%' AND b NOT LIKE 'x!%' ESCAPE '!';\n"},
      {"select 1 where a is null or b is not null", "SELECT 1 WHERE a IS NULL OR b IS NOT NULL;\n"},
      {"select 1 where a <> 1 and a != 2 and a !< 3 and a !> 4 and a <= 5 and a >= 6",
       "SELECT 1 WHERE a <> 1 AND a != 2 AND a !< 3 AND a !> 4 AND a <= 5 AND a >= 6;\n"},
      {"select 1 where not (a = 1 or b = 2)", "SELECT 1 WHERE NOT (a = 1 OR b = 2);\n"},
  };
  for (const PrintCase& c : cases) ExpectRoundTrip(c);
}

TEST(TsqlParser, ExpressionsAndLiterals) {
  const PrintCase cases[] = {
      {"select N'ünï', 'it''s', n'x'", "SELECT N'ünï', 'it''s', N'x';\n"},
      {"select 12, 1.5, .5, 1e3, 2.5E-3, $12.50, 0x1F, 0x",
       "SELECT 12, 1.5, .5, 1e3, 2.5E-3, $12.50, 0x1F, 0x;\n"},
      {"select @v, @@IDENTITY, @@rowcount, ?, NULL",
       "SELECT @v, @@IDENTITY, @@rowcount, ?, NULL;\n"},
      {"select -a * b + ~c / 2 % 3 - (d & e | f ^ g)",
       "SELECT -a * b + ~c / 2 % 3 - (d & e | f ^ g);\n"},
      {"select - -1, -(-1), +1", "SELECT - -1, -(-1), +1;\n"},
      {"select case a when 1 then 'one' when 2 then 'two' else 'many' end, "
       "case when a > 1 then 2 end",
       "SELECT CASE a WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END, "
       "CASE WHEN a > 1 THEN 2 END;\n"},
      {"select cast(a as decimal(10,2)), cast(b as nvarchar(max)), cast(c AS INT)",
       "SELECT CAST(a AS decimal(10, 2)), CAST(b AS nvarchar(max)), CAST(c AS int);\n"},
      {"select convert(varchar(20), getdate(), 120), convert(datetime, '2024-01-02')",
       "SELECT CONVERT(varchar(20), getdate(), 120), CONVERT(datetime, '2024-01-02');\n"},
      {"select isnull(a, 0), left(b, 2), Right(b, 3), coalesce(a, b, c), nullif(a, 0), "
       "scope_identity(), ident_current('t')",
       "SELECT isnull(a, 0), left(b, 2), Right(b, 3), coalesce(a, b, c), nullif(a, 0), "
       "scope_identity(), ident_current('t');\n"},
      // Names: brackets with ]] inside, double quotes with "" inside, reserved words.
      {"select [a]]b], \"q\"\"x\", [select], [my col] from [dbo].[my table]",
       "SELECT [a]]b], [q\"x], [select], [my col] FROM dbo.[my table];\n"},
      {"select cast from t where [cast](1) = 1", "SELECT cast FROM t WHERE [cast](1) = 1;\n"},
      {"select a -- a comment\n/* another */ from t", "SELECT a FROM t;\n"},
  };
  for (const PrintCase& c : cases) ExpectRoundTrip(c);
}

TEST(TsqlParser, DataChangingStatements) {
  const PrintCase cases[] = {
      {"insert into t (a, b) values (1, 'x'), (2, default)",
       "INSERT INTO t (a, b) VALUES (1, 'x'), (2, DEFAULT);\n"},
      {"insert t values(1)", "INSERT INTO t VALUES (1);\n"},
      {"insert into t (a) select a from u where 1 = 0",
       "INSERT INTO t (a) SELECT a FROM u WHERE 1 = 0;\n"},
      {"update t set a = a + 1, b = null where c = 2",
       "UPDATE t SET a = a + 1, b = NULL WHERE c = 2;\n"},
      {"update top (3) t set a = default", "UPDATE TOP (3) t SET a = DEFAULT;\n"},
      {"update a set FName = b.FName from t_PA_Item a inner join t b on a.FItemID = b.FItemID "
       "where a.FItemClassID = 2",
       "UPDATE a SET FName = b.FName FROM t_PA_Item AS a INNER JOIN t AS b ON a.FItemID = "
       "b.FItemID WHERE a.FItemClassID = 2;\n"},
      {"delete from t where a = 1", "DELETE FROM t WHERE a = 1;\n"},
      {"delete top (2) t", "DELETE TOP (2) FROM t;\n"},
      {"delete t from t join u on t.k = u.k", "DELETE FROM t FROM t INNER JOIN u ON t.k = u.k;\n"},
  };
  for (const PrintCase& c : cases) ExpectRoundTrip(c);
}

TEST(TsqlParser, ControlOfFlowVariablesAndTransactions) {
  const PrintCase cases[] = {
      {"If Not Exists (Select 1 From t Where a=1) Insert into t (a) Values(1) else update t set "
       "b=2",
       "IF NOT EXISTS (SELECT 1 FROM t WHERE a = 1) INSERT INTO t (a) VALUES (1) ELSE UPDATE t "
       "SET b = 2;\n"},
      {"if @x > 1 begin select 1; select 2 end else begin select 3 end",
       "IF @x > 1 BEGIN SELECT 1; SELECT 2; END ELSE BEGIN SELECT 3; END;\n"},
      {"if 1 = 1 if 2 = 2 select 1 else select 2", "IF 1 = 1 IF 2 = 2 SELECT 1 ELSE SELECT 2;\n"},
      {"declare @v int = 5, @w as nvarchar(40); set @v = @v * 2",
       "DECLARE @v int = 5, @w nvarchar(40);\nSET @v = @v * 2;\n"},
      {"set nocount on set nocount off", "SET NOCOUNT ON;\nSET NOCOUNT OFF;\n"},
      {"set transaction isolation level read committed; "
       "set transaction isolation level serializable",
       "SET TRANSACTION ISOLATION LEVEL READ COMMITTED;\n"
       "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE;\n"},
      {"set identity_insert dbo.t on", "SET IDENTITY_INSERT dbo.t ON;\n"},
      {"begin tran; save tran s1; rollback tran s1; commit; begin transaction t1 "
       "commit transaction t1 rollback work",
       "BEGIN TRANSACTION;\nSAVE TRANSACTION s1;\nROLLBACK TRANSACTION s1;\nCOMMIT TRANSACTION;\n"
       "BEGIN TRANSACTION t1;\nCOMMIT TRANSACTION t1;\nROLLBACK TRANSACTION;\n"},
      {"select 1 select 2;;; select 3", "SELECT 1;\nSELECT 2;\nSELECT 3;\n"},
  };
  for (const PrintCase& c : cases) ExpectRoundTrip(c);
}

TEST(TsqlParser, TableDefinitions) {
  const PrintCase cases[] = {
      {"create table t_x (FID int identity(1,1) not null primary key, FName nvarchar(80) null "
       "default (''), FAmt money constraint df default 0, FNeg int identity(-5, -1), "
       "constraint pk primary key clustered (FID, FName))",
       "CREATE TABLE t_x (FID int IDENTITY(1, 1) NOT NULL PRIMARY KEY, FName nvarchar(80) NULL "
       "DEFAULT (''), FAmt money CONSTRAINT df DEFAULT 0, FNeg int IDENTITY(-5, -1), "
       "CONSTRAINT pk PRIMARY KEY (FID, FName));\n"},
      {"alter table t_pa_department add F_101 nvarchar( 40)  ",
       "ALTER TABLE t_pa_department ADD F_101 nvarchar(40);\n"},
      {"create unique nonclustered index ix_a on dbo.t (a, b); create index ix_b on t(b)",
       "CREATE UNIQUE INDEX ix_a ON dbo.t (a, b);\nCREATE INDEX ix_b ON t (b);\n"},
      {"create sequence s as int start with 100000 increment by -1; "
       "create table u (id int not null primary key default (next value for s))",
       "CREATE SEQUENCE s AS int START WITH 100000 INCREMENT BY -1;\n"
       "CREATE TABLE u (id int NOT NULL PRIMARY KEY DEFAULT (NEXT VALUE FOR s));\n"},
      {"alter table t add a int, b decimal(18, 4) null, c datetime not null default getdate()",
       "ALTER TABLE t ADD a int, b decimal(18, 4) NULL, c datetime NOT NULL DEFAULT "
       "getdate();\n"},
  };
  for (const PrintCase& c : cases) ExpectRoundTrip(c);
}

// T-SQL's precedence: ~ and unary signs, then * / %, then + - & | ^, then comparisons,
// NOT, AND, OR (the operator precedence page of the T-SQL reference).
TEST(TsqlParser, ExpressionsGroupByPrecedence) {
  struct Case {
    const char* sql;
    const char* shape;
  } cases[] = {
      {"a OR b AND c", "(OR a (AND b c))"},
      {"NOT a = 1 AND b = 2", "(AND (NOT (= a 1)) (= b 2))"},
      {"a + b * c - d", "(- (+ a (* b c)) d)"},
      {"a - b - c", "(- (- a b) c)"},
      {"a & b + c | d ^ e", "(^ (| (+ (& a b) c) d) e)"},
      {"-a * b", "(* (- a) b)"},
      {"~a % 2 = 1", "(= (% (~ a) 2) 1)"},
      {"a + 1 BETWEEN 1 AND 3 AND b = 2", "(AND (BETWEEN (+ a 1) 1 3) (= b 2))"},
      {"a NOT LIKE 'x' OR b IS NOT NULL", "(OR (NOT-LIKE a 'x') (IS-NOT-NULL b))"},
      {"x.a IN (1, 2 + 3)", "(IN x.a 1 (+ 2 3))"},
      {"(a OR b) AND c", "(AND (() (OR a b)) c)"},
      {"len(a) > 2", "(> (len() a) 2)"},
  };
  for (const Case& c : cases) {
    ParseResult result = ParseSearchCondition(c.sql);
    ASSERT_TRUE(result.ok()) << c.sql << ": " << result.error->message;
    EXPECT_EQ(Shape(result.tree), c.shape) << c.sql;
  }
}

TEST(TsqlParser, NodesKnowWhereTheyBegin) {
  std::string sql = "select 1\n  from t\nwhere N'é' = x";
  ParseResult result = ParseBatch(sql);
  ASSERT_TRUE(result.ok());
  const Node& select = result.tree.children[0].children[0];
  const Node* where = select.Find(NodeKind::kWhere);
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(ToString(PositionOf(sql, select.Find(NodeKind::kFrom)->offset)), "2:3");
  // The column counts characters: é is two bytes of UTF-8 but one column.
  const Node& right = where->children[0].children[1];
  EXPECT_EQ(ToString(PositionOf(sql, right.offset)), "3:14");
}

struct ErrorCase {
  const char* sql;
  ParseError::Kind kind;
  const char* message;
};

void ExpectErrors(const ErrorCase* begin, const ErrorCase* end) {
  for (const ErrorCase* c = begin; c != end; ++c) {
    ParseResult result = ParseBatch(c->sql);
    ASSERT_FALSE(result.ok()) << c->sql << " parsed as " << Print(result.tree);
    EXPECT_EQ(result.error->message, c->message) << c->sql;
    EXPECT_EQ(result.error->kind, c->kind) << c->sql;
  }
}

// SQLite's own statements and forms, refused by name.
TEST(TsqlParser, RefusesSqliteOnlyForms) {
  constexpr auto kUnsupported = ParseError::Kind::kUnsupported;
  const ErrorCase cases[] = {
      {"PRAGMA writable_schema=1", kUnsupported,
       "not supported by the embedded database: PRAGMA at 1:1"},
      {"select 1;\nvacuum into '/tmp/x'", kUnsupported,
       "not supported by the embedded database: VACUUM at 2:1"},
      {"attach database 'x' as y", kUnsupported,
       "not supported by the embedded database: ATTACH at 1:1"},
      {"create trigger tr after insert on t begin select 1; end", kUnsupported,
       "not supported by the embedded database: CREATE TRIGGER at 1:1"},
      {"insert or replace into t values (1)", kUnsupported,
       "not supported by the embedded database: INSERT OR ... at 1:1"},
      {"replace into t values (1)", kUnsupported,
       "not supported by the embedded database: REPLACE INTO at 1:1"},
      {"select a from t limit 5", kUnsupported,
       "not supported by the embedded database: LIMIT at 1:17"},
      {"select a from t order by a limit 5 offset 2", kUnsupported,
       "not supported by the embedded database: LIMIT at 1:28"},
      {"select a || b from t", kUnsupported,
       "not supported by the embedded database: the operator || at 1:10"},
      {"select 1 where a == 1", kUnsupported,
       "not supported by the embedded database: the operator == at 1:18"},
      {"select `a` from t", kUnsupported,
       "not supported by the embedded database: a name quoted with ` at 1:8"},
      {"select X'00'", kUnsupported,
       "not supported by the embedded database: X'...' blob literals at 1:8"},
      {"select 1 where a glob 'x*'", kUnsupported,
       "not supported by the embedded database: GLOB at 1:18"},
      {"create table t (a integer primary key autoincrement)", kUnsupported,
       "not supported by the embedded database: AUTOINCREMENT at 1:39"},
  };
  ExpectErrors(std::begin(cases), std::end(cases));
}

// T-SQL outside the subset, refused by name and place.
TEST(TsqlParser, RefusesTsqlOutsideTheSubset) {
  constexpr auto kUnsupported = ParseError::Kind::kUnsupported;
  const ErrorCase cases[] = {
      {"drop table t, u", kUnsupported,
       "not supported by the embedded database: DROP TABLE of several tables at 1:13"},
      {"drop view v", kUnsupported, "not supported by the embedded database: DROP VIEW at 1:1"},
      {"create view v as select 1 a", kUnsupported,
       "not supported by the embedded database: CREATE VIEW at 1:1"},
      {"create index i on t (a desc)", kUnsupported,
       "not supported by the embedded database: ordered key columns at 1:24"},
      {"exec sp_help", kUnsupported, "not supported by the embedded database: EXEC at 1:1"},
      {"with c as (select 1 a) select a from c", kUnsupported,
       "not supported by the embedded database: WITH (common table expressions) at 1:1"},
      {"select a into t2 from t", kUnsupported,
       "not supported by the embedded database: SELECT ... INTO at 1:10"},
      {"select * from t with (nolock, updlock)", kUnsupported,
       "not supported by the embedded database: the table hint UPDLOCK at 1:31"},
      {"select top 5 with ties a from t", kUnsupported,
       "not supported by the embedded database: TOP ... WITH TIES at 1:14"},
      {"select a from t where b > all (select b from u)", kUnsupported,
       "not supported by the embedded database: ALL (subquery comparison) at 1:27"},
      {"select row_number() over (order by a) from t", kUnsupported,
       "not supported by the embedded database: OVER (window functions) at 1:21"},
      {"select a from t except select b from u", kUnsupported,
       "not supported by the embedded database: EXCEPT at 1:17"},
      {"select a collate Latin1_General_BIN from t", kUnsupported,
       "not supported by the embedded database: COLLATE at 1:10"},
      {"set @v += 1", kUnsupported,
       "not supported by the embedded database: compound assignment += at 1:8"},
      {"set ansi_nulls on", kUnsupported,
       "not supported by the embedded database: SET ANSI_NULLS at 1:1"},
      {"select @v = a from t", kUnsupported,
       "not supported by the embedded database: assigning a variable in SELECT at 1:8"},
      {"select iif(a > 1, 1, 0) from t", kUnsupported,
       "not supported by the embedded database: IIF at 1:8"},
      {"select current_timestamp", kUnsupported,
       "not supported by the embedded database: CURRENT_TIMESTAMP at 1:8"},
      {"select * from dbo.f(1)", kUnsupported,
       "not supported by the embedded database: table-valued functions at 1:15"},
      {"select dbo.f(1)", kUnsupported,
       "not supported by the embedded database: user-defined functions at 1:8"},
      {"begin try select 1 end try begin catch end catch", kUnsupported,
       "not supported by the embedded database: BEGIN TRY at 1:1"},
      {"alter table t drop column a", kUnsupported,
       "not supported by the embedded database: ALTER TABLE ... DROP at 1:15"},
      {"update t set a = 1 output inserted.a", kUnsupported,
       "not supported by the embedded database: OUTPUT at 1:20"},
      {"delete t\nwhere current of c", kUnsupported,
       "not supported by the embedded database: WHERE CURRENT OF at 2:1"},
  };
  ExpectErrors(std::begin(cases), std::end(cases));
}

// Texts that are no T-SQL: SQL Server's messages, with the place.
TEST(TsqlParser, SyntaxErrorsInSqlServersWords) {
  constexpr auto kSyntax = ParseError::Kind::kSyntax;
  const ErrorCase cases[] = {
      {"select a from from t", kSyntax, "Incorrect syntax near the keyword 'from' at 1:15."},
      {"select a from t where", kSyntax, "Incorrect syntax near the keyword 'where' at 1:17."},
      {"select a b c from t", kSyntax, "Incorrect syntax near 'c' at 1:12."},
      {"select (1 + 2", kSyntax, "Incorrect syntax near '2' at 1:13."},
      {"select 1 +\n  * 2", kSyntax, "Incorrect syntax near '*' at 2:3."},
      {"insert into t values ()", kSyntax, "Incorrect syntax near ')' at 1:23."},
      {"update t set where a = 1", kSyntax, "Incorrect syntax near the keyword 'where' at 1:14."},
      {"if 1 = 1 begin end", kSyntax, "Incorrect syntax near the keyword 'end' at 1:16."},
      {"if 1 = 1 select 1; else select 2", kSyntax,
       "Incorrect syntax near the keyword 'else' at 1:20."},
      {"select [] from t", kSyntax, "Incorrect syntax near '[]' at 1:8."},
      {"frobnicate t", kSyntax, "Incorrect syntax near 'frobnicate' at 1:1."},
      {"select 'abc", kSyntax, "Unclosed quotation mark after the character string 'abc' at 1:8."},
      {"select [a]]b from t", kSyntax,
       "Unclosed quotation mark after the character string 'a]]b from t' at 1:8."},
      {"select 1 /* open", kSyntax, "Missing end comment mark '*/' at 1:10."},
      {"select 1 where a = 1 = 2", kSyntax, "Incorrect syntax near '=' at 1:22."},
  };
  ExpectErrors(std::begin(cases), std::end(cases));
}

// Nesting deeper than the parser follows is refused in words, never with a crash; what a
// person writes (a few dozen levels, long AND/OR chains, long lists) passes.
TEST(TsqlParser, BoundsNestingDepth) {
  auto nested = [](int levels) {
    return "select " + std::string(levels, '(') + "1" + std::string(levels, ')');
  };
  EXPECT_TRUE(ParseBatch(nested(40)).ok());
  ParseResult deep = ParseBatch(nested(10000));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error->kind, ParseError::Kind::kTooDeep);
  EXPECT_EQ(
      deep.error->message.rfind("Some part of your SQL statement is nested too deeply at 1:", 0),
      0u)
      << deep.error->message;

  std::string blocks;
  for (int i = 0; i < 10000; ++i) blocks += "if 1 = 1 begin ";
  EXPECT_EQ(ParseBatch(blocks).error->kind, ParseError::Kind::kTooDeep);
  std::string signs;
  for (int i = 0; i < 10000; ++i) signs += "- ";
  EXPECT_EQ(ParseBatch("select " + signs + "1").error->kind, ParseError::Kind::kTooDeep);

  std::string chain = "select 1 where a = 0";
  for (int i = 1; i < 1000; ++i) chain += " or a = " + std::to_string(i);
  EXPECT_TRUE(ParseBatch(chain).ok());
  std::string sum = "select 1";
  for (int i = 0; i < 10000; ++i) sum += " + 1";
  EXPECT_EQ(ParseBatch(sum).error->kind, ParseError::Kind::kTooDeep);
  std::string list = "select 1 where a in (0";
  for (int i = 1; i < 20000; ++i) list += ", " + std::to_string(i);
  EXPECT_TRUE(ParseBatch(list + ")").ok());
}

TEST(TsqlParser, SearchConditionIsExactlyOneExpression) {
  EXPECT_TRUE(ParseSearchCondition("FNumber like '01%' and FItemID > 3").ok());
  EXPECT_EQ(ParseSearchCondition("a = 1) or (1 = 1").error->message,
            "Incorrect syntax near ')' at 1:6.");
  EXPECT_EQ(ParseSearchCondition("a = 1; delete from t").error->message,
            "Incorrect syntax near ';' at 1:6.");
  EXPECT_FALSE(ParseSearchCondition("").ok());
}

}  // namespace
}  // namespace impexp::ado::tsql
