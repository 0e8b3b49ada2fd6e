# A hash comment
// A slash comment
/* A block
   comment */
namespace cpp example
include "shared.thrift"

const i32 MAX = 0x7FFF
const double RATIO = -1.5e3

enum Role { ADMIN = 1, USER = 2 }

struct User {
  1: required i64 id,
  2: optional string name = "anon \"x\"",
  3: list<Role> roles,
  4: map<string, binary> attrs (annotation = "yes"),
}

exception NotFound { 1: string message }

service Users extends shared.Base {
  User get(1: i64 id) throws (1: NotFound missing),
  oneway void ping()
}
