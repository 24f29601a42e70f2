// What a query statement is parsed into: select-list items, table
// references, the set-operation tree and sort specifications.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/statements/named_table.h"
#include "sqlengine/sql/expr/expression.h"

namespace duz {

class TORQSQLSelect;
class TORQSQLUnion;

struct TORQSelectListItem {
  std::string Qualifier;  // table name or alias
  bool AllFields = false;  // * or T.*
  std::string FieldName;
  bool IsExpression = false;
  std::unique_ptr<TORQExpression> Expression;  // only for expression items
  std::string Pseudonym;                       // the AS name
  bool Duplicate = false;  // a plain column repeated: kept as an expression under a fresh name
};

enum TORQTableReferenceKind : uint8_t { trkTable = 0, trkJoin = 1, trkDerived = 2 };
enum TORQJoinType : uint8_t { jtCross = 0, jtInner = 1, jtLeft = 2, jtRight = 3, jtFull = 4 };

struct TORQTableReference {
  TORQTableReference();
  ~TORQTableReference();
  TORQTableReferenceKind Kind = trkTable;
  TORQNamedTable Table;  // database, table, alias, password, in-memory flag
  bool Natural = false;
  TORQJoinType JoinType = jtCross;
  std::unique_ptr<TORQTableReference> Left, Right;
  std::vector<std::string> Using;
  std::unique_ptr<TORQExpression> On;
  std::unique_ptr<TORQSQLUnion> Derived;
};

enum TORQQueryExprKind : uint8_t { qekSelect = 0, qekUnion = 1, qekExcept = 2, qekIntersect = 3 };

struct TORQQueryExprNode {
  TORQQueryExprNode();
  ~TORQQueryExprNode();
  TORQQueryExprKind Kind = qekSelect;
  std::unique_ptr<TORQQueryExprNode> Left, Right;
  bool All = false;
  bool Corresponding = false;
  std::vector<std::string> CorrespondingBy;
  std::unique_ptr<TORQSQLSelect> Select;  // a leaf
};

struct TORQSortSpecification {
  std::string Qualifier;
  std::string Column;  // a name, or a 1-based column number as text
  bool Descending = false;
};

// The table an INTO clause writes to.
struct TORQIntoTarget {
  std::string DatabaseName;
  std::string TableName;
  bool InMemory = false;
  bool Immediate = false;
  bool Given() const { return !TableName.empty(); }
};

}  // namespace duz
