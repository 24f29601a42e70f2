/*
 * The constructors parse the table statements word by word into the fields of
 * TORQDDLTableManipulation and of each subclass, rejecting trailing tokens. AppendDefinitions,
 * AddIndexDefinition and ApplyConstraints turn parsed columns and indexes into TORQTableMetadata.
 * CREATE TABLE and ALTER TABLE both use them, so the order of fields, indexes and constraints
 * follows one rule for both. RENAME TABLE reuses the ALTER TABLE command, with its parsing
 * skipped.
 */
#include "sqlengine/exec/statements/ddl_table.h"

#include "sqlengine/orq_raise.h"

namespace duz {

TORQDDLCreateTable::TORQDDLCreateTable(TORQLexer& lexer) : TORQDDLTableManipulation(lexer) {
  RequireToken(30249);
  Next();
  ExpectWord(rwTABLE, 30147, 30148);
  IfNotExists = ParseIfNotExists(30486, 30487);
  ParseDDLNamedTable();
  ParseElements(false);
  // CREATE TABLE accepts nothing after the element list.
  if (!AtEnd()) FailUnexpected(30246);
}

TORQTableMetadata TORQDDLCreateTable::TableMetadata() const {
  TORQTableMetadata m;
  AppendDefinitions(m, Fields, Indexes);
  return m;
}

void AppendDefinitions(TORQTableMetadata& m, const std::vector<TSQLFieldDef>& fields,
                       const std::vector<TORQIndex>& indexes) {
  for (const TSQLFieldDef& f : fields) {
    // An unset type or size becomes 0 here, and ApplyTo then applies the rest of the parsed
    // column.
    TORQFieldDef& def = m.Fields.Add(f.Name, f.Type.value_or(0), f.Size.value_or(0));
    f.ApplyTo(def);
  }
  TORQFieldDefs unique;
  // The scratch copy exists only for this duplicate check; m keeps its own fields.
  unique.Assign(m.Fields);  // refuses a duplicate field name
  // Indexes are added after all the fields, so an index may name any column of the list, and
  // before the constraints.
  for (const TORQIndex& index : indexes) AddIndexDefinition(m, index);
  for (const TSQLFieldDef& f : fields) ApplyConstraints(m, f);
  m.Fields.Update();
}

void AddIndexDefinition(TORQTableMetadata& m, const TORQIndex& index) {
  TORQIndexOptions options;
  options.Primary = index.Primary;
  options.Unique = index.Unique;
  // Each flag is set whenever its column list is non-empty, and both lists go with the index.
  const std::string descending = index.DescendingList();
  const std::string caseInsensitive = index.CaseInsensitiveList();
  options.Descending = !descending.empty();
  options.CaseInsensitive = !caseInsensitive.empty();
  m.Indexes.Add(index.EffectiveName(), index.FieldList(), options, m.Fields, descending, caseInsensitive);
}

void ApplyConstraints(TORQTableMetadata& m, const TSQLFieldDef& f) {
  if (f.Required) {
    // A set Required first removes the column's existing NOT NULL constraint. For example, MODIFY
    // (x NULL) on a NOT NULL column leaves no not-null constraint, and NOT NULL replaces the old
    // one.
    for (int i = m.Constraints.Count() - 1; i >= 0; --i)
      if (m.Constraints[i].Type == ctNotNull && SameText(m.Constraints[i].Names[2], f.Name)) m.Constraints.Delete(i);
    if (*f.Required) m.Constraints.CreateAndAdd(ctNotNull).Names[2] = f.Name;
  }
  // A null bound counts as no bound. One CHECK carries both bounds, so MINVALUE 1 MAXVALUE 9 gives
  // a single check with min 1 and max 9.
  const bool min = f.MinValue && !f.MinValue->IsNull();
  const bool max = f.MaxValue && !f.MaxValue->IsNull();
  if (min || max) {
    auto& check = static_cast<TORQConstraintDefCheck&>(m.Constraints.CreateAndAdd(ctCheck));
    check.Names[2] = f.Name;
    if (min) check.MinValue = *f.MinValue;
    if (max) check.MaxValue = *f.MaxValue;
  }
}

TORQDDLDropTable::TORQDDLDropTable(TORQLexer& lexer) : TORQDDLTableManipulation(lexer) {
  RequireToken(30251);
  Next();
  ExpectWord(rwTABLE, 30149, 30150);
  if (Is(rwIF)) {
    Next();
    ExpectWord(rwEXISTS, 30485);
    IfExists = true;
  }
  ParseDDLNamedTable();
  RequireEnd();
}

TORQDDLTruncateTable::TORQDDLTruncateTable(TORQLexer& lexer) : TORQDDLTableManipulation(lexer) {
  RequireToken(30490);
  Next();
  // The TABLE word is optional for TRUNCATE.
  if (Is(rwTABLE)) Next();
  ParseDDLNamedTable();
  RequireEnd();
}

TORQDDLAlterTable::TORQDDLAlterTable(TORQLexer& lexer) : TORQDDLTableManipulation(lexer) {
  RequireToken(30266);
  Next();
  ExpectWord(rwTABLE, 30151, 30152);
  ParseDDLNamedTable();
  if (AtEnd()) FailEnd(30333);
  if (Is(rwADD)) {
    Action = aaAdd;
    Next();
    ParseElements(false);
  } else if (Is(rwDROP)) {
    Action = aaDrop;
    Next();
    ParseDropColumns();
  } else if (Is(rwMODIFY)) {
    Action = aaModify;
    Next();
    ParseElements(true);
  } else if (Is(rwRENAME)) {
    Next();
    ParseRename();
  } else {
    Fail(IsKind(tktReservedWord) ? 30252 : 30253,
         "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d");
  }
  RequireEnd();
}

void TORQDDLAlterTable::ParseDropColumns() {
  // The list is normally in parentheses; without them the first name must
  // not be lost.
  if (IsKind(tktLeftParenthesis)) Next();
  for (;;) {
    if (!(IsKind(tktString) && IsName(false)) && !IsKind(tktQuotedString) && !IsKind(tktBracketedString)) {
      if (AtEnd()) FailEnd(30333);
      // A missing first name and a missing later name raise different codes.
      RaiseORQFmt(DropColumns.empty() ? 10407 : 10408,
                  "Field name expected, but expression '%s...' found at line %d, column %d", token_.Text.c_str(),
                  Line(), Column());
    }
    DropColumns.push_back(token_.Text);
    Next();
    if (IsKind(tktComma)) {
      Next();
      continue;
    }
    // A closing ')' is optional and is consumed if present; anything after the list fails with
    // 10406.
    if (IsKind(tktRightParenthesis)) Next();
    if (AtEnd()) return;
    FailUnexpected(10406);
  }
}

void TORQDDLAlterTable::ParseRename() {
  auto name = [this](std::string& into) {
    if (!IsName(true)) Fail(30227, "Field name expected, but '%s' found at line %d, column %d", 30333);
    into = token_.Text;
    Next();
  };
  // RENAME TO names a new table; otherwise the form is RENAME [COLUMN] old TO new.
  if (Is(rwTO)) {
    Action = aaRenameTable;
    Next();
    if (!IsName(true)) Fail(30231, "Table name expected, but '%s' found at line %d, column %d", 30333);
    NewTableName = token_.Text;
    Next();
    return;
  }
  Action = aaRenameColumn;
  if (Is(rwCOLUMN)) Next();
  name(OldColumnName);
  ExpectWord(rwTO, 30352, 30333);
  name(NewColumnName);
}

// Builds the same command as ALTER TABLE ... RENAME TO, with action aaRenameTable. The NoParse
// constructor skips ALTER TABLE's own parsing.
TORQDDLRenameTable::TORQDDLRenameTable(TORQLexer& lexer) : TORQDDLAlterTable(lexer, NoParse{}) {
  RequireToken(30354);
  Action = aaRenameTable;
  Next();
  if (Is(rwTABLE)) Next();
  if (AtEnd()) FailEnd(30353);
  ParseDDLNamedTable();
  ExpectWord(rwTO, 30355, 30353);
  if (!IsName(true)) Fail(30231, "Table name expected, but '%s' found at line %d, column %d", 30353);
  NewTableName = token_.Text;
  Next();
  RequireEnd();
}

}  // namespace duz
