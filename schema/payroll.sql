-- The payroll tables of a company database, as the embedded SQLite driver keeps them.
--
-- Character columns use the collation TSQL (letter case, width and trailing blanks do
-- not count, accents do, as under SQL Server's _CI_AS collations); datetime columns
-- are declared DATETIME TEXT COLLATE TSQLDATE and hold 'YYYY-MM-DD HH:MM:SS.fff'.
-- Money columns are declared MONEY TEXT COLLATE TSQLNUM and hold the exact amount as
-- decimal text of at most four places ('99999999999999.9900', '12.5'): a double cannot
-- hold 17 digits and SQLite has no exact number type, while text under a collation
-- that compares it as a number keeps =, <, ORDER BY, MIN and MAX numeric (arithmetic
-- and SUM read the text as a floating number, as SQLite does with any numeric text).
-- Ids that the database assigns are INTEGER PRIMARY KEY AUTOINCREMENT columns: they take
-- an explicit value too, and an id once used is never handed out again (not even after
-- its row was deleted), as with SQL Server's identity columns; an explicit value above
-- the sequence moves it on. The detail tables of the tree nodes take their node's id. Every lookup that a statement of the component makes has an index. When
-- the driver creates a database it also adds, per table, the column-rule triggers that
-- store values as SQL Server would (dates normalised, '' as 1900-01-01, conversions,
-- money rounded to four places and range-checked).
-- Reading such a file in the sqlite3 shell needs `.load libimpexp_sqlite_ext`.

-- The tree of coded items: departments (2), employees (3), banks (81).
CREATE TABLE t_PA_Item (
  FItemID INTEGER PRIMARY KEY AUTOINCREMENT,
  FItemClassID INT NOT NULL DEFAULT 0,
  FNumber NVARCHAR(255) COLLATE TSQL NOT NULL DEFAULT '',
  FParentID INT DEFAULT 0,
  FLevel INT DEFAULT 0,
  FDetail INT DEFAULT 0,
  FName NVARCHAR(255) COLLATE TSQL,
  FIsDelete INT DEFAULT 0,
  FIsEdit INT DEFAULT 0
);
CREATE UNIQUE INDEX ix_t_PA_Item_Class_Number ON t_PA_Item (FItemClassID, FNumber);

-- Membership of an item in a payroll class.
CREATE TABLE t_PA_ItemClsV (
  FClsID INT NOT NULL DEFAULT 0,
  FItemClassID INT NOT NULL DEFAULT 0,
  FItemID INT NOT NULL DEFAULT 0,
  FIsDelete INT DEFAULT 0
);
CREATE UNIQUE INDEX ix_t_PA_ItemClsV_Cls_Class_Item ON t_PA_ItemClsV (FClsID, FItemClassID, FItemID);

-- Detail rows of the tree nodes, one per node.
CREATE TABLE t_pa_Department (
  FItemID INTEGER PRIMARY KEY,
  FNote NVARCHAR(255) COLLATE TSQL
);

CREATE TABLE t_pa_BankName (
  FItemID INTEGER PRIMARY KEY,
  FLong INT DEFAULT 0
);

CREATE TABLE t_pa_Personal (
  FItemID INTEGER PRIMARY KEY,
  FGender NVARCHAR(20) COLLATE TSQL,
  FBirthday DATETIME TEXT COLLATE TSQLDATE,
  FHireDate DATETIME TEXT COLLATE TSQLDATE,
  FLeaveDate DATETIME TEXT COLLATE TSQLDATE,
  FEmail NVARCHAR(255) COLLATE TSQL,
  FAddress NVARCHAR(255) COLLATE TSQL,
  FPhone NVARCHAR(80) COLLATE TSQL,
  FID NVARCHAR(80) COLLATE TSQL,
  FDuty NVARCHAR(255) COLLATE TSQL,
  FDegree NVARCHAR(255) COLLATE TSQL,
  FEmpGroupID INT DEFAULT 0,
  FItemDepID INT DEFAULT 0,
  FBankID INT DEFAULT 0,
  FBankAccount NVARCHAR(80) COLLATE TSQL,
  FNote NVARCHAR(255) COLLATE TSQL,
  FPositionName NVARCHAR(255) COLLATE TSQL,
  FPositionIndex INT DEFAULT 0
);

-- Descriptions of the user-defined property columns (F_101, F_102, ...) of the
-- detail tables, and of their fixed columns.
CREATE TABLE t_PA_ItemPropDesc (
  FItemClassID INT NOT NULL DEFAULT 0,
  FPropID INT NOT NULL DEFAULT 0,
  FName NVARCHAR(255) COLLATE TSQL,
  FSQLColumnName NVARCHAR(255) COLLATE TSQL,
  FDataType INT DEFAULT 200,
  FPrecision INT DEFAULT 0,
  FScale INT DEFAULT 0,
  FActualType INT DEFAULT 200,
  FActualSize INT DEFAULT 0,
  FBehavior NVARCHAR(255) COLLATE TSQL,
  FBrNo NVARCHAR(255) COLLATE TSQL,
  FSearch INT DEFAULT 0,
  FAction NVARCHAR(255) COLLATE TSQL,
  FSaveRule NVARCHAR(255) COLLATE TSQL,
  FDefaultValue NVARCHAR(255) COLLATE TSQL,
  FSrcTable NVARCHAR(255) COLLATE TSQL,
  FSrcField NVARCHAR(255) COLLATE TSQL,
  FDisplayField NVARCHAR(255) COLLATE TSQL,
  FViewMask INT DEFAULT 0,
  FFilterField INT DEFAULT 0,
  FPageName NVARCHAR(255) COLLATE TSQL,
  FComCall NVARCHAR(255) COLLATE TSQL,
  FName_Cht NVARCHAR(255) COLLATE TSQL,
  FName_En NVARCHAR(255) COLLATE TSQL
);
CREATE INDEX ix_t_PA_ItemPropDesc_Class_Prop ON t_PA_ItemPropDesc (FItemClassID, FPropID);

-- Reference types and their codes (employee groups 90, duties 101, degrees 102, ...).
CREATE TABLE t_Pa_ItemRefType (
  FTypeID INTEGER PRIMARY KEY AUTOINCREMENT,
  FName NVARCHAR(255) COLLATE TSQL,
  FUnFisplay INT DEFAULT 0
);
CREATE INDEX ix_t_Pa_ItemRefType_Name ON t_Pa_ItemRefType (FName);

CREATE TABLE t_PA_ItemRef (
  FItemRefID INTEGER PRIMARY KEY AUTOINCREMENT,
  FType INT DEFAULT 0,
  FNumber NVARCHAR(255) COLLATE TSQL,
  FName NVARCHAR(255) COLLATE TSQL
);
CREATE INDEX ix_t_PA_ItemRef_Type_Name ON t_PA_ItemRef (FType, FName);
CREATE INDEX ix_t_PA_ItemRef_Number_Name ON t_PA_ItemRef (FNumber, FName);

-- Payroll items, shared by all payroll classes, and the payroll data table that has
-- one column FPA<FItemID> per item.
CREATE TABLE t_PAItem (
  FItemID INTEGER PRIMARY KEY AUTOINCREMENT,
  FItemName NVARCHAR(255) COLLATE TSQL,
  Fattrib INT DEFAULT 0,
  FSno INT DEFAULT 0,
  FCurrencyID INT DEFAULT 0,
  FEmpField NVARCHAR(80) COLLATE TSQL,
  FIsPayRollData INT DEFAULT 0,
  Fweisu INT DEFAULT 0,
  FDataType INT DEFAULT 0,
  FFieldType INT DEFAULT 0,
  FFieldSize INT DEFAULT 0,
  FIsEDit INT DEFAULT 0
);
CREATE INDEX ix_t_PAItem_Name ON t_PAItem (FItemName);

CREATE TABLE t_PANewData (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FClsID INT DEFAULT 0,
  FItemID INT DEFAULT 0,
  FYear INT DEFAULT 0,
  FPeriod INT DEFAULT 0
);
CREATE INDEX ix_t_PANewData_Cls_Item ON t_PANewData (FClsID, FItemID);

-- Formulas and zero-setting rules of a payroll class.
CREATE TABLE t_PAFormula (
  FForName NVARCHAR(255) COLLATE TSQL,
  FClsID INT DEFAULT 0,
  FFormula NTEXT COLLATE TSQL,
  FIsEdit INT DEFAULT 0
);
CREATE INDEX ix_t_PAFormula_Cls_Name ON t_PAFormula (FClsID, FForName);

CREATE TABLE t_PAZeroset (
  FClsID INT DEFAULT 0,
  FZeroItemID INT DEFAULT 0,
  FLastItemID INT DEFAULT 0,
  FZeroLevel INT DEFAULT 0
);
CREATE INDEX ix_t_PAZeroset_Cls ON t_PAZeroset (FClsID);

-- Tax rate tables and their brackets.
CREATE TABLE t_pa_TaxPama (
  FTaxID INTEGER PRIMARY KEY AUTOINCREMENT,
  FClsID INT DEFAULT 0,
  FName NVARCHAR(255) COLLATE TSQL
);
CREATE INDEX ix_t_pa_TaxPama_Name_Cls ON t_pa_TaxPama (FName, FClsID);
CREATE INDEX ix_t_pa_TaxPama_Cls ON t_pa_TaxPama (FClsID);

CREATE TABLE t_pa_TaxPamaRef (
  FTaxID INT DEFAULT 0,
  FDegree INT DEFAULT 0,
  Fmindeg MONEY TEXT COLLATE TSQLNUM DEFAULT 0,
  Fmaxdeg MONEY TEXT COLLATE TSQLNUM DEFAULT 0,
  FtaxRate FLOAT DEFAULT 0,
  Faddition MONEY TEXT COLLATE TSQLNUM DEFAULT 0
);
CREATE INDEX ix_t_pa_TaxPamaRef_Tax_Degree ON t_pa_TaxPamaRef (FTaxID, FDegree);

-- Tax items and their member payroll items.
CREATE TABLE t_pa_TaxPaItem (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FClsID INT DEFAULT 0,
  FName NVARCHAR(255) COLLATE TSQL
);
CREATE INDEX ix_t_pa_TaxPaItem_Name_Cls ON t_pa_TaxPaItem (FName, FClsID);
CREATE INDEX ix_t_pa_TaxPaItem_Cls ON t_pa_TaxPaItem (FClsID);

CREATE TABLE t_Pa_TaxPaItemRef (
  FID INT DEFAULT 0,
  FItemID INT DEFAULT 0,
  Fattrib INT DEFAULT 0
);
CREATE INDEX ix_t_Pa_TaxPaItemRef_ID_Item ON t_Pa_TaxPaItemRef (FID, FItemID);

-- Tax initialisations of a payroll class.
CREATE TABLE t_pa_Taxinit (
  FClsID INT DEFAULT 0,
  FName NVARCHAR(255) COLLATE TSQL,
  FTaxID INT DEFAULT 0,
  FIncomItemID INT DEFAULT 0,
  FTaxPeriod INT DEFAULT 0,
  FCurrencyID INT DEFAULT 0,
  FExchangeR FLOAT DEFAULT 1,
  FItemID INT DEFAULT 0,
  Fbasic MONEY TEXT COLLATE TSQLNUM DEFAULT 0,
  Fotherexp MONEY TEXT COLLATE TSQLNUM DEFAULT 0
);
CREATE INDEX ix_t_pa_Taxinit_Cls_Name ON t_pa_Taxinit (FClsID, FName);
