/*
 * Builds the payroll database that the export tests read. The schema is created at path(), then an
 * ADO connection on connect_string() runs each statement of kFill in array order. The fill first
 * adds six user-defined columns to t_pa_Department, then inserts rows into them, so those alter
 * statements must stay ahead of the insert that names F_101 to F_106. The rows carry edge values:
 * the largest money and int values, 1e300, leap-day dates, milliseconds, and NULL next to empty or
 * blank-padded text, so a test can see any of them change in the export.
 */
#include "tests/component/export/export_test_database.h"

#include "platform/ado/connection.h"
#include "schema/schema.h"

namespace impexp::testing {

namespace {

// Items: departments 1-4 (3 deleted, 4 only in class 2), employees 10-12 (11's item
// deleted but its membership live, 12's membership deleted), banks 20-21 (21 deleted).
constexpr const char* kFill[] = {
    "alter table t_pa_Department add F_101 nvarchar( 50)",
    "alter table t_pa_Department add F_102 datetime",
    "alter table t_pa_Department add F_103 bit",
    "alter table t_pa_Department add F_104 money",
    "alter table t_pa_Department add F_105 float",
    "alter table t_pa_Department add F_106 int",
    "insert into t_PA_Item (FItemID, FItemClassID, FNumber, FParentID, FLevel, FDetail, FName, "
    "FIsDelete, FIsEdit) values "
    "(1, 2, '01', 0, 1, 0, '总部', 0, 0), (2, 2, '01.01', 1, 2, 1, 'O''Brien 部', 0, 1), "
    "(3, 2, '02', 0, 1, 1, '  spaced  ', 1, 0), (4, 2, '03', 0, 1, 1, '二部', 0, 0), "
    "(10, 3, 'E001', 0, 1, 1, '张三', 0, 0), (11, 3, 'E002', 0, 1, 1, 'Anne ''Q''', 1, 0), "
    "(12, 3, 'E003', 0, 1, 1, '李四', 0, 0), "
    "(20, 81, 'B01', 0, 1, 1, '工商银行', 0, 0), (21, 81, 'B02', 0, 1, 1, 'Old bank', 1, 0)",
    "insert into t_PA_ItemClsV (FClsID, FItemClassID, FItemID, FIsDelete) values "
    "(1, 2, 1, 0), (1, 2, 2, 0), (1, 2, 3, 0), (2, 2, 4, 0), "
    "(1, 3, 10, 0), (1, 3, 11, 0), (1, 3, 12, 1), (2, 3, 10, 0)",
    "insert into t_pa_Department (FItemID, FNote, F_101, F_102, F_103, F_104, F_105, F_106) "
    "values (1, '总部的说明', '  前后空格  ', '2024-02-29 13:45:07.123', 1, 1234.5678, 0.1, "
    "-7), "
    "(2, NULL, '', NULL, 0, -0.5, 1e300, NULL), (3, '', 'x', '1999-12-31', NULL, 0, -2.5, 0), "
    "(4, 'x', NULL, '2000-01-01', 1, 922337203685477.5807, 3, 2147483647)",
    "insert into t_pa_Personal (FItemID, FGender, FBirthday, FHireDate, FLeaveDate, FEmail, "
    "FAddress, FPhone, FID, FDuty, FDegree, FEmpGroupID, FItemDepID, FBankID, FBankAccount, "
    "FNote, FPositionName, FPositionIndex) values "
    "(10, '男', '1980-02-29', '2001-02-03 04:05:06.789', NULL, '', '  上海市 ', NULL, 'A''1', "
    "'经理', '本科', 1, 2, 20, ' 6222 ', NULL, '', 3), "
    "(11, '女', NULL, '2010-10-10', '2020-01-31 23:59:59.997', 'q@x', 'it''s', '', '', '', "
    "'', 0, 0, 0, '', 'n', 'p', 0), "
    "(12, '男', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, NULL, NULL, "
    "NULL, 0)",
    "insert into t_pa_BankName (FItemID, FLong) values (20, 5), (21, 7)",
    "insert into t_PA_ItemPropDesc (FItemClassID, FPropID, FName, FSQLColumnName, FDataType, "
    "FPrecision, FScale, FActualType, FActualSize, FName_Cht, FName_En) values "
    "(2, 101, '备注一', 'F_101', 200, 0, 0, 200, 50, '備註一', 'Note 1'), "
    "(2, 102, '日期', 'F_102', 135, 0, 0, 135, 8, NULL, ''), "
    "(2, 103, '标志', 'F_103', 11, 0, 0, 11, 1, NULL, NULL), "
    "(2, 104, '金额', 'F_104', 6, 19, 4, 6, 8, NULL, NULL), "
    "(2, 105, '比率', 'F_105', 5, 0, 0, 5, 8, NULL, NULL), "
    "(2, 106, '次数', 'F_106', 3, 0, 0, 3, 4, NULL, NULL), "
    "(3, 1, '性别', 'FGender', 200, 0, 0, 200, 20, NULL, 'Gender')",
    "insert into t_Pa_ItemRefType (FTypeID, FName, FUnFisplay) values "
    "(90, '员工类别', 0), (101, '职务', 0), (102, '学历', 1)",
    "insert into t_PA_ItemRef (FItemRefID, FType, FNumber, FName) values "
    "(1, 90, 'G1', '正式工'), (2, 101, '1', '经理'), (3, 102, '2', '本科')",
    "insert into t_PAItem (FItemID, FItemName, Fattrib, FSno, FCurrencyID, FEmpField, "
    "FIsPayRollData, Fweisu, FDataType, FFieldType, FFieldSize, FIsEDit) values "
    "(1, '基本工资', 1, 1, 1, 'FPA1', 1, 2, 6, 1, 8, 0), "
    "(2, '应发合计', 1, 2, 1, 'FPA2', 1, 2, 6, 0, 8, 0), "
    "(3, '奖金 ''A''', 0, 3, 1, 'FPA3', 1, 2, 5, 1, 8, 1)",
    "insert into t_PAFormula (FForName, FClsID, FFormula, FIsEdit) values "
    "('公式一', 1, '[基本工资]*1.1 + ''x''', 0), ('公式二', 2, 'x', 0)",
    "insert into t_PAZeroset (FClsID, FZeroItemID, FLastItemID, FZeroLevel) values "
    "(1, 1, 3, 1), (2, 1, 3, 2)",
    "insert into t_pa_TaxPama (FTaxID, FClsID, FName) values (1, 1, '税率表'), (2, 2, '其他')",
    "insert into t_pa_TaxPamaRef (FTaxID, FDegree, Fmindeg, Fmaxdeg, FtaxRate, Faddition) "
    "values (1, 1, 0, 500, 0.05, 0), (1, 2, 500.01, 2000, 0.1, 25.25), (2, 1, 0, 1, 0.2, 0)",
    "insert into t_pa_TaxPaItem (FID, FClsID, FName) values (1, 1, '应税项目'), (2, 2, 'b')",
    "insert into t_Pa_TaxPaItemRef (FID, FItemID, Fattrib) values (1, 1, 1), (1, 3, -1), "
    "(2, 1, 1)",
    "insert into t_pa_Taxinit (FClsID, FName, FTaxID, FIncomItemID, FTaxPeriod, FCurrencyID, "
    "FExchangeR, FItemID, Fbasic, Fotherexp) values "
    "(1, '个税', 1, 1, 1, 0, 1.0, 1, 800, 0.0001), (2, 'x', 2, 2, 1, 0, 1, 1, 0, 0)",
};

}  // namespace

// All the work happens here, so a test has a complete, filled database as soon as its
// ExportTestDatabase member is built; copying is deleted, so no two instances share one folder.
ExportTestDatabase::ExportTestDatabase() {
  // The schema must exist before the connection below runs the fill, which alters its tables and
  // inserts into them.
  schema::CreatePayrollDatabase(path(), /*overwrite=*/true);
  // The connection reaches the same SQLite file through connect_string(), so the fill lands in the
  // file the tests later reach through dsn().
  auto connection = ado::Connection::Open(connect_string());
  // Each statement runs on its own and in order. The t_PA_ItemClsV rows decide class membership:
  // class 1 holds departments 1 to 3 and employees 10 to 12, while class 2 holds department 4 and
  // employee 10.
  for (const char* statement : kFill) connection->Execute(statement);
}

}  // namespace impexp::testing
