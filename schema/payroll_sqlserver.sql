-- The payroll tables of a company database on Microsoft SQL Server (2012 or later).
--
-- The same tables, columns and indexes as schema/payroll.sql, in SQL Server's types:
-- character columns nvarchar, datetime columns datetime, money columns money. Ids
-- that the database assigns are identity columns; the detail tables take the id of
-- their tree node; FTypeID of t_Pa_ItemRefType takes explicit values and, when left
-- out, the next number of a sequence that starts clear of the explicit ids imports
-- carry. The database's collation must ignore letter case (a _CI_ collation such as
-- Chinese_PRC_CI_AS): the statements look names and numbers up in any letter case.
-- Batches are separated by GO lines, as sqlcmd and `impexp init --sqlserver --apply`
-- send them.

-- The tree of coded items: departments (2), employees (3), banks (81).
CREATE TABLE t_PA_Item (
  FItemID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FItemClassID int NOT NULL DEFAULT 0,
  FNumber nvarchar(255) NOT NULL DEFAULT '',
  FParentID int DEFAULT 0,
  FLevel int DEFAULT 0,
  FDetail int DEFAULT 0,
  FName nvarchar(255),
  FIsDelete int DEFAULT 0,
  FIsEdit int DEFAULT 0
);
CREATE UNIQUE INDEX ix_t_PA_Item_Class_Number ON t_PA_Item (FItemClassID, FNumber);
GO

-- Membership of an item in a payroll class.
CREATE TABLE t_PA_ItemClsV (
  FClsID int NOT NULL DEFAULT 0,
  FItemClassID int NOT NULL DEFAULT 0,
  FItemID int NOT NULL DEFAULT 0,
  FIsDelete int DEFAULT 0
);
CREATE UNIQUE INDEX ix_t_PA_ItemClsV_Cls_Class_Item ON t_PA_ItemClsV (FClsID, FItemClassID, FItemID);
GO

-- Detail rows of the tree nodes, one per node.
CREATE TABLE t_pa_Department (
  FItemID int NOT NULL PRIMARY KEY,
  FNote nvarchar(255)
);
GO

CREATE TABLE t_pa_BankName (
  FItemID int NOT NULL PRIMARY KEY,
  FLong int DEFAULT 0
);
GO

CREATE TABLE t_pa_Personal (
  FItemID int NOT NULL PRIMARY KEY,
  FGender nvarchar(20),
  FBirthday datetime,
  FHireDate datetime,
  FLeaveDate datetime,
  FEmail nvarchar(255),
  FAddress nvarchar(255),
  FPhone nvarchar(80),
  FID nvarchar(80),
  FDuty nvarchar(255),
  FDegree nvarchar(255),
  FEmpGroupID int DEFAULT 0,
  FItemDepID int DEFAULT 0,
  FBankID int DEFAULT 0,
  FBankAccount nvarchar(80),
  FNote nvarchar(255),
  FPositionName nvarchar(255),
  FPositionIndex int DEFAULT 0
);
GO

-- Descriptions of the user-defined property columns (F_101, F_102, ...) of the
-- detail tables, and of their fixed columns.
CREATE TABLE t_PA_ItemPropDesc (
  FItemClassID int NOT NULL DEFAULT 0,
  FPropID int NOT NULL DEFAULT 0,
  FName nvarchar(255),
  FSQLColumnName nvarchar(255),
  FDataType int DEFAULT 200,
  FPrecision int DEFAULT 0,
  FScale int DEFAULT 0,
  FActualType int DEFAULT 200,
  FActualSize int DEFAULT 0,
  FBehavior nvarchar(255),
  FBrNo nvarchar(255),
  FSearch int DEFAULT 0,
  FAction nvarchar(255),
  FSaveRule nvarchar(255),
  FDefaultValue nvarchar(255),
  FSrcTable nvarchar(255),
  FSrcField nvarchar(255),
  FDisplayField nvarchar(255),
  FViewMask int DEFAULT 0,
  FFilterField int DEFAULT 0,
  FPageName nvarchar(255),
  FComCall nvarchar(255),
  FName_Cht nvarchar(255),
  FName_En nvarchar(255)
);
CREATE INDEX ix_t_PA_ItemPropDesc_Class_Prop ON t_PA_ItemPropDesc (FItemClassID, FPropID);
GO

-- Reference types and their codes (employee groups 90, duties 101, degrees 102, ...).
CREATE SEQUENCE seq_t_Pa_ItemRefType_FTypeID AS int START WITH 100000 INCREMENT BY 1;
GO

CREATE TABLE t_Pa_ItemRefType (
  FTypeID int NOT NULL PRIMARY KEY DEFAULT (NEXT VALUE FOR seq_t_Pa_ItemRefType_FTypeID),
  FName nvarchar(255),
  FUnFisplay int DEFAULT 0
);
CREATE INDEX ix_t_Pa_ItemRefType_Name ON t_Pa_ItemRefType (FName);
GO

CREATE TABLE t_PA_ItemRef (
  FItemRefID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FType int DEFAULT 0,
  FNumber nvarchar(255),
  FName nvarchar(255)
);
CREATE INDEX ix_t_PA_ItemRef_Type_Name ON t_PA_ItemRef (FType, FName);
CREATE INDEX ix_t_PA_ItemRef_Number_Name ON t_PA_ItemRef (FNumber, FName);
GO

-- Payroll items, shared by all payroll classes, and the payroll data table that has
-- one column FPA<FItemID> per item.
CREATE TABLE t_PAItem (
  FItemID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FItemName nvarchar(255),
  Fattrib int DEFAULT 0,
  FSno int DEFAULT 0,
  FCurrencyID int DEFAULT 0,
  FEmpField nvarchar(80),
  FIsPayRollData int DEFAULT 0,
  Fweisu int DEFAULT 0,
  FDataType int DEFAULT 0,
  FFieldType int DEFAULT 0,
  FFieldSize int DEFAULT 0,
  FIsEDit int DEFAULT 0
);
CREATE INDEX ix_t_PAItem_Name ON t_PAItem (FItemName);
GO

CREATE TABLE t_PANewData (
  FID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FClsID int DEFAULT 0,
  FItemID int DEFAULT 0,
  FYear int DEFAULT 0,
  FPeriod int DEFAULT 0
);
CREATE INDEX ix_t_PANewData_Cls_Item ON t_PANewData (FClsID, FItemID);
GO

-- Formulas and zero-setting rules of a payroll class.
CREATE TABLE t_PAFormula (
  FForName nvarchar(255),
  FClsID int DEFAULT 0,
  FFormula nvarchar(max),
  FIsEdit int DEFAULT 0
);
CREATE INDEX ix_t_PAFormula_Cls_Name ON t_PAFormula (FClsID, FForName);
GO

CREATE TABLE t_PAZeroset (
  FClsID int DEFAULT 0,
  FZeroItemID int DEFAULT 0,
  FLastItemID int DEFAULT 0,
  FZeroLevel int DEFAULT 0
);
CREATE INDEX ix_t_PAZeroset_Cls ON t_PAZeroset (FClsID);
GO

-- Tax rate tables and their brackets.
CREATE TABLE t_pa_TaxPama (
  FTaxID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FClsID int DEFAULT 0,
  FName nvarchar(255)
);
CREATE INDEX ix_t_pa_TaxPama_Name_Cls ON t_pa_TaxPama (FName, FClsID);
CREATE INDEX ix_t_pa_TaxPama_Cls ON t_pa_TaxPama (FClsID);
GO

CREATE TABLE t_pa_TaxPamaRef (
  FTaxID int DEFAULT 0,
  FDegree int DEFAULT 0,
  Fmindeg money DEFAULT 0,
  Fmaxdeg money DEFAULT 0,
  FtaxRate float DEFAULT 0,
  Faddition money DEFAULT 0
);
CREATE INDEX ix_t_pa_TaxPamaRef_Tax_Degree ON t_pa_TaxPamaRef (FTaxID, FDegree);
GO

-- Tax items and their member payroll items.
CREATE TABLE t_pa_TaxPaItem (
  FID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  FClsID int DEFAULT 0,
  FName nvarchar(255)
);
CREATE INDEX ix_t_pa_TaxPaItem_Name_Cls ON t_pa_TaxPaItem (FName, FClsID);
CREATE INDEX ix_t_pa_TaxPaItem_Cls ON t_pa_TaxPaItem (FClsID);
GO

CREATE TABLE t_Pa_TaxPaItemRef (
  FID int DEFAULT 0,
  FItemID int DEFAULT 0,
  Fattrib int DEFAULT 0
);
CREATE INDEX ix_t_Pa_TaxPaItemRef_ID_Item ON t_Pa_TaxPaItemRef (FID, FItemID);
GO

-- Tax initialisations of a payroll class.
CREATE TABLE t_pa_Taxinit (
  FClsID int DEFAULT 0,
  FName nvarchar(255),
  FTaxID int DEFAULT 0,
  FIncomItemID int DEFAULT 0,
  FTaxPeriod int DEFAULT 0,
  FCurrencyID int DEFAULT 0,
  FExchangeR float DEFAULT 1,
  FItemID int DEFAULT 0,
  Fbasic money DEFAULT 0,
  Fotherexp money DEFAULT 0
);
CREATE INDEX ix_t_pa_Taxinit_Cls_Name ON t_pa_Taxinit (FClsID, FName);
GO
