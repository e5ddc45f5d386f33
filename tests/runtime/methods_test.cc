/*
 * Checks method dispatch. RegisterMethods stores a table of named functions under a class name,
 * together with its base classes. Send looks a method up by name regardless of case, first in the
 * object's own class and then in its bases. Assign sets a property through the "_"-prefixed entry.
 * A class function registered under a class name is reached through CallRoutine, which returns a
 * single class object whose "new" calls that function.
 */
#include "runtime/methods.h"

#include <gtest/gtest.h>

#include "runtime/routines.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt {
namespace {

// A small class pair: Konto derives from Basis; both answer by name.
class Basis : public Object {
 public:
  // className is the name the registered tables are found under; TestBasis and TestKonto pair each
  // class with its table.
  std::string className() const override { return "TestBasis"; }
  std::string name = "Basis";
};

class Konto : public Basis {
 public:
  std::string className() const override { return "TestKonto"; }
  double saldo = 0;
};

// Every test calls this again in the same process, so registering the same names a second time
// must be accepted.
void RegisterTestClasses() {
  RegisterMethods(
      "TestBasis", {},
      {{"name", [](Object& s, const Args&) { return Value(static_cast<Basis&>(s).name); }},
       {"_name",
        [](Object& s, const Args& a) {
          static_cast<Basis&>(s).name = a.at(0).text();
          return a.at(0);
        }},
       {"beschreibung", [](Object&, const Args&) { return Value("Basis"); }}});
  // TestKonto lists TestBasis as its base. It inherits "name" and "_name" and overrides
  // "beschreibung".
  RegisterMethods("TestKonto", {"TestBasis"},
                  {{"einzahlen",
                    [](Object& s, const Args& a) {
                      auto& k = static_cast<Konto&>(s);
                      k.saldo += a.at(0).number();
                      return Value(k.saldo);
                    }},
                   {"beschreibung", [](Object&, const Args&) { return Value("Konto"); }}});
}

// The cast to Object selects the Value constructor that wraps an object.
Value MakeKonto() { return Value(std::static_pointer_cast<Object>(std::make_shared<Konto>())); }

TEST(Methods, AClassAnswersItsOwnAndItsBasesMethodsByNameWithoutRegardToCase) {
  RegisterTestClasses();
  Value konto = MakeKonto();
  EXPECT_EQ(Send(konto, "EINZAHLEN", {Value(5)}), Value(5));
  // The saldo is a double: 5 plus 2.5 gives 7.5.
  EXPECT_EQ(Send(konto, "einzahlen", {Value(2.5)}), Value(7.5));
  EXPECT_EQ(Send(konto, "Name"), Value("Basis"));          // from the base
  EXPECT_EQ(Send(konto, "beschreibung"), Value("Konto"));  // the own one wins
  // Assign on "name" is served by the "_name" entry and returns the value it stored.
  EXPECT_EQ(Assign(konto, "name", Value("Girokonto")), Value("Girokonto"));
  EXPECT_EQ(Send(konto, "name"), Value("Girokonto"));
  EXPECT_TRUE(RespondsTo(*konto.object(), "EinZahlen"));
  EXPECT_FALSE(RespondsTo(*konto.object(), "abheben"));
  Value basis(std::static_pointer_cast<Object>(std::make_shared<Basis>()));
  EXPECT_EQ(Send(basis, "beschreibung"), Value("Basis"));
  EXPECT_FALSE(RespondsTo(*basis.object(), "einzahlen"));
}

TEST(Methods, AnUnknownMethodOrANonObjectIsTheNoExportedMethodError) {
  RegisterTestClasses();
  for (const auto& [receiver, method] :
       {std::pair{MakeKonto(), "abheben"}, {Value(3), "einzahlen"}, {Value(), "name"}}) {
    try {
      Send(receiver, method);
      ADD_FAILURE() << method;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description(), "no exported method");
    }
  }
  EXPECT_THROW(Assign(MakeKonto(), "saldo", Value(1)), RuntimeError);  // no setter
}

TEST(Methods, AClassFunctionAnswersOneClassObjectWhoseNewMakesInstances) {
  RegisterTestClasses();
  std::vector<Args> seen;
  // The factory records each call's arguments, so the test can see what "New" passed on.
  RegisterClassFunction("TestKonto", [&seen](const Args& a) {
    seen.push_back(a);
    return MakeKonto();
  });
  // The routine name is matched regardless of case, and both spellings return the same class
  // object.
  Value cls = CallRoutine("testkonto");
  EXPECT_EQ(cls, CallRoutine("TestKonto"));  // one class object
  EXPECT_EQ(Send(cls, "className"), Value("TestKonto"));
  // initClass answers the class object itself, and "New" and "new" each make a distinct instance.
  EXPECT_EQ(Send(cls, "initClass"), cls);
  Value a = Send(cls, "New", {Value(1), Value("x")});
  Value b = Send(cls, "new");
  EXPECT_FALSE(a == b);
  EXPECT_EQ(Send(a, "einzahlen", {Value(3)}), Value(3));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Args{Value(1), Value("x")}));
  // The class object does not answer the instances' methods.
  EXPECT_THROW(Send(cls, "einzahlen", {Value(1)}), RuntimeError);
}

}  // namespace
}  // namespace kalvento::rt
