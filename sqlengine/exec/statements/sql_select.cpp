/*
 * Parses a SELECT in clause order: ALL or DISTINCT, TOP, the select list, INTO, FROM with joins,
 * WHERE, GROUP BY, HAVING and ORDER BY, then rewrites select-list pseudonyms inside WHERE, HAVING
 * and ON conditions. Derived tables are further union parsers on the same lexer, each followed by
 * Resync, and NestingGuard bounds how deep queries and brackets may nest. A plain column in the
 * select list is kept by qualifier and name, and an expression is kept only for computed or
 * duplicate items.
 */
#include "sqlengine/exec/statements/sql_select.h"

#include <charconv>

#include "platform/text.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQTableReference::TORQTableReference() = default;
TORQTableReference::~TORQTableReference() = default;

TORQSQLSelect::~TORQSQLSelect() = default;

TORQSQLSelect::TORQSQLSelect(TORQLexer& lexer) : TORQSQLCursorCommand(lexer) {
  // The guard lives for the whole constructor, so each nested SELECT adds one level until it is
  // parsed.
  NestingGuard guard(*this);
  if (!Is(rwSELECT)) Fail(30156, "SQL token expected, but '%s' found at line %d, column %d");
  Next();
  // ALL is taken and changes nothing, since not distinct is the default.
  if (Is(rwALL)) {
    Next();
  } else if (Is(rwDISTINCT)) {
    Distinct = true;
    Next();
  }
  if (Is(rwTOP)) ParseTop();
  ParseSelectList();
  if (Is(rwINTO)) ParseInto();
  ExpectWord(rwFROM, 30184);
  ParseFrom();
  if (Is(rwWHERE)) Where = ParseCondition();
  if (Is(rwGROUP)) {
    Next();
    ExpectWord(rwBY, 30185);
    ParseGroupBy();
  }
  if (Is(rwHAVING)) Having = ParseCondition();
  if (Is(rwORDER)) ParseOrderBy();
  // This runs last so every pseudonym of the list is known, whichever clause refers to it.
  ResolvePseudonyms();
}

namespace {

// An integer literal or a parameter's integer value; false for anything else.
bool ReadInteger(const TToken& token, int64_t& value) {
  // A parameter is flagged ShapesStatement before its value is read; a null value then fails as a
  // non-integer.
  if (token.TokenType == tktParameter && token.ParamValue) {
    token.ParamValue->ShapesStatement = true;
    if (token.ParamValue->IsNull()) return false;
    value = token.ParamValue->AsInt64();
    return true;
  }
  if (token.TokenType != tktInt) return false;
  const char* end = token.Text.data() + token.Text.size();
  // from_chars must consume the whole text and stay in range, so "12" gives 12 while a value too
  // large for int64_t fails.
  auto [p, ec] = std::from_chars(token.Text.data(), end, value);
  return ec == std::errc() && p == end;
}

}  // namespace

// "TOP 10, 5" gives TopCount 10 and TopStart 5; without a comma TopStart keeps its default.
void TORQSQLSelect::ParseTop() {
  Next();
  if (!ReadInteger(token_, TopCount)) Fail(30158, "Integer expected, but '%s' found at line %d, column %d");
  Next();
  if (!IsKind(tktComma)) return;
  Next();
  if (!ReadInteger(token_, TopStart)) Fail(30159, "Integer expected, but '%s' found at line %d, column %d");
  Next();
}

void TORQSQLSelect::ParseSelectList() {
  if (IsSymbol("*")) {
    SelectAll = true;
    Next();
    return;
  }
  // Catches an empty list or a leading comma before any expression parser runs.
  if (AtEnd() || IsKind(tktComma) || Is(rwFROM) || Is(rwINTO))
    Fail(30164, "Field list expected, but '%s' found at line %d, column %d");
  ParseSelectItem();
  while (IsKind(tktComma)) {
    Next();
    if (AtEnd() || IsKind(tktComma) || Is(rwFROM) || Is(rwINTO))
      Fail(30163, "Field name expected, but '%s' found at line %d, column %d");
    ParseSelectItem();
  }
}

void TORQSQLSelect::ParseSelectItem() {
  TORQSelectListItem item;
  // T.* : every column of one table.
  if (IsName(false)) {
    // Mark and Restore let "T.*" be tried first; for "T.col" the lexer returns to T and the item
    // is parsed again as an expression.
    const int mark = Mark();
    const std::string qualifier = NameText(token_);
    Next();
    if (IsKind(tktDot)) {
      Next();
      if (IsSymbol("*")) {
        item.Qualifier = qualifier;
        item.AllFields = true;
        Next();
        Items.push_back(std::move(item));
        return;
      }
    }
    Restore(mark);
  }
  const TToken start = token_;
  auto e = NewExpression();
  const bool parsed = e->ParseValue(lexer_);
  Resync();
  if (!parsed)
    RaiseORQFmt(30160, "Expression expected, but '%s' found at line %d, column %d", start.Text.c_str(), start.LineNum,
                start.ColumnNum);
  const bool plain = e->IsField();
  if (plain) {
    item.Qualifier = e->FieldQualifier();
    item.FieldName = e->FieldName();
  } else {
    item.IsExpression = true;
  }
  if (Is(rwAS)) {
    Next();
    if (!IsName(false)) Fail(30162, "Field pseudonym expected, but '%s' found at line %d, column %d");
    item.Pseudonym = token_.Text;
    Next();
  } else if (IsName(false)) {
    item.Pseudonym = token_.Text;
    Next();
  }
  // A repeat of an earlier plain column turns into an expression flagged Duplicate; "SELECT a, a
  // FROM t" gives the second item the pseudonym "a_1".
  if (plain) {
    for (const TORQSelectListItem& earlier : Items) {
      if (earlier.IsExpression || earlier.AllFields) continue;
      if (SameText(earlier.Qualifier, item.Qualifier) && SameText(earlier.FieldName, item.FieldName)) {
        item.IsExpression = true;
        item.Duplicate = true;
        if (item.Pseudonym.empty()) NameDuplicate(item);
        break;
      }
    }
  }
  if (item.IsExpression) item.Expression = std::move(e);
  Items.push_back(std::move(item));
}

// Tries FieldName_1, FieldName_2 and so on until no item already in the list uses it as a field
// name or pseudonym; after "a" and "a AS a_1", a third "a" gets "a_2".
void TORQSQLSelect::NameDuplicate(TORQSelectListItem& item) {
  auto used = [this](const std::string& name) {
    for (const TORQSelectListItem& i : Items)
      if (SameText(i.FieldName, name) || SameText(i.Pseudonym, name)) return true;
    return false;
  };
  for (int n = 1;; ++n) {
    std::string candidate = item.FieldName + "_" + std::to_string(n);
    if (!used(candidate)) {
      item.Pseudonym = candidate;
      return;
    }
  }
}

// IMMEDIATE is recognised only right after MEMORY; "INTO db.t" splits into database and table as
// in the FROM clause.
void TORQSQLSelect::ParseInto() {
  Next();
  if (Is(rwMEMORY)) {
    Into.InMemory = true;
    Next();
    if (Is(rwIMMEDIATE)) {
      Into.Immediate = true;
      Next();
    }
  }
  if (!IsName(true)) Fail(30165, "Table name expected, but '%s' found at line %d, column %d");
  Into.TableName = token_.Text;
  Next();
  if (IsKind(tktDot)) {
    Next();
    if (!IsName(true)) Fail(30166, "Table name expected, but '%s' found at line %d, column %d");
    Into.DatabaseName = Into.TableName;
    Into.TableName = token_.Text;
    Next();
  }
}

void TORQSQLSelect::ParseFrom() {
  // Each comma-separated item is its own join tree, and the first item's name error has its own
  // code.
  From.push_back(ParseJoinedReference(30180));
  while (IsKind(tktComma)) {
    Next();
    From.push_back(ParseJoinedReference(30182));
  }
}

// Joins nest to the left: "a JOIN b JOIN c" gives (a JOIN b) JOIN c, with each new join taking the
// tree so far as Left.
std::unique_ptr<TORQTableReference> TORQSQLSelect::ParseJoinedReference(int nameCode) {
  std::unique_ptr<TORQTableReference> left = ParsePrimaryReference(nameCode);
  for (;;) {
    bool natural = false;
    TORQJoinType type = jtInner;
    // After CROSS, NATURAL or a join type word only a keyword may follow.
    auto keyword = [this](int code) {
      Next();
      if (!IsKind(tktReservedWord)) FailUnexpected(code);
    };
    if (Is(rwCROSS)) {
      keyword(30168);
      type = jtCross;
    } else if (Is(rwNATURAL) || Is(rwINNER) || Is(rwLEFT) || Is(rwRIGHT) || Is(rwFULL) || Is(rwJOIN)) {
      if (Is(rwNATURAL)) {
        natural = true;
        keyword(30169);
      }
      if (Is(rwINNER)) {
        keyword(30170);
      } else if (Is(rwLEFT) || Is(rwRIGHT) || Is(rwFULL)) {
        type = Is(rwLEFT) ? jtLeft : Is(rwRIGHT) ? jtRight : jtFull;
        keyword(type == jtLeft ? 30171 : type == jtRight ? 30172 : 30173);
        if (Is(rwOUTER)) keyword(30174);
      }
    } else {
      return left;
    }
    // Every form must end in JOIN; a bare JOIN, or INNER JOIN, stays inner.
    ExpectWord(rwJOIN, 30175);
    auto join = std::make_unique<TORQTableReference>();
    join->Kind = trkJoin;
    join->JoinType = type;
    join->Natural = natural;
    join->Left = std::move(left);
    join->Right = ParsePrimaryReference(30176);
    // CROSS and NATURAL joins take no ON or USING; other joins accept either, and with neither
    // nothing is set.
    if (type != jtCross && !natural) ParseJoinSpecification(*join);
    left = std::move(join);
  }
}

std::unique_ptr<TORQTableReference> TORQSQLSelect::ParsePrimaryReference(int nameCode) {
  NestingGuard guard(*this);
  auto takeAlias = [this](TORQTableReference& ref) {
    if (Is(rwAS)) {
      Next();
      if (!IsName(false)) Fail(30177, "Field pseudonym expected, but '%s' found at line %d, column %d");
    } else if (!(IsKind(tktString) && IsName(false)) && !IsKind(tktBracketedString)) {
      return;
    }
    ref.Table.Alias = token_.Text;
    Next();
  };
  // A SELECT in FROM is a derived table; the union parser moves lexer_, so Resync precedes the
  // alias check.
  if (Is(rwSELECT)) {
    auto ref = std::make_unique<TORQTableReference>();
    ref->Kind = trkDerived;
    ref->Derived = std::make_unique<TORQSQLUnion>(lexer_, true);
    Resync();
    takeAlias(*ref);
    return ref;
  }
  if (IsKind(tktLeftParenthesis)) {
    Next();
    if (IsKind(tktRightParenthesis) || AtEnd())
      Fail(30179, "Field name expected, but '%s' found at line %d, column %d");
    // A bracketed reference may hold a whole join, and any alias after the bracket goes to that
    // inner reference.
    std::unique_ptr<TORQTableReference> inner = ParseJoinedReference(30183);
    if (IsKind(tktRightParenthesis)) Next();
    takeAlias(*inner);
    return inner;
  }
  auto ref = std::make_unique<TORQTableReference>();
  TORQNamedTableCodes codes;
  codes.Name = nameCode;
  ParseNamedTable(ref->Table, codes);
  return ref;
}

void TORQSQLSelect::ParseJoinSpecification(TORQTableReference& join) {
  if (Is(rwON)) {
    join.On = ParseCondition();
  } else if (Is(rwUSING)) {
    Next();
    // USING needs its own "(" (code 30167) and takes the column names up to the ")".
    join.Using = ParseNameList({30167, 30163, 30212});
  }
}

void TORQSQLSelect::ParseGroupBy() {
  for (bool first = true;; first = false) {
    const TToken start = token_;
    auto e = NewExpression();
    const bool parsed = e->ParseValue(lexer_);
    Resync();
    // Only plain columns group: 10412 for text that is no value at all, 10409 for the first item
    // as an expression, 10411 for a later one.
    if (!parsed || !e->IsField())
      RaiseORQFmt(!parsed ? 10412 : first ? 10409 : 10411,
                  "Field name expected, but expression '%s...' found at line %d, column %d", start.Text.c_str(),
                  start.LineNum, start.ColumnNum);
    GroupBy.push_back({e->FieldQualifier(), e->FieldName(), false});
    if (IsKind(tktComma)) {
      Next();
      continue;
    }
    // The list ends at the end, at a keyword such as HAVING or ORDER, or at the ")" closing a
    // nested query.
    if (AtEnd() || IsKind(tktReservedWord) || IsKind(tktRightParenthesis)) return;
    FailUnexpected(10410);
  }
}

void TORQSQLSelect::ResolvePseudonyms() {
  // With "*" the list has no pseudonyms to resolve.
  if (SelectAll) return;
  if (Where) ResolvePseudonymsIn(*Where);
  if (Having) ResolvePseudonymsIn(*Having);
  for (auto& ref : From) ResolvePseudonymsIn(*ref);
}

// Visits a join's ON condition and both sides; a derived query is not entered.
void TORQSQLSelect::ResolvePseudonymsIn(TORQTableReference& reference) {
  if (reference.On) ResolvePseudonymsIn(*reference.On);
  if (reference.Left) ResolvePseudonymsIn(*reference.Left);
  if (reference.Right) ResolvePseudonymsIn(*reference.Right);
}

// Each named plain column lends its pseudonym, so in "SELECT a AS x FROM t WHERE x > 1" the x in
// WHERE refers to column a.
void TORQSQLSelect::ResolvePseudonymsIn(TORQExpression& expression) {
  for (const TORQSelectListItem& item : Items)
    if (!item.IsExpression && !item.AllFields && !item.Pseudonym.empty())
      expression.ResolvePseudonym(item.Pseudonym, item.Qualifier, item.FieldName);
}

}  // namespace duz
