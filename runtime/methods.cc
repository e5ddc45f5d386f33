/*
 * Keeps one process-wide registry, made on first use, of classes by upper-case name, each with its
 * base names and methods; every look at it holds its mutex. Send is the path of a call: a value
 * that is no object is refused, a class object answers only new, initClass and className, and any
 * other object gets its method through Find. Find copies the method out and lets go of the lock
 * before Send calls it, so a method may itself send or register without blocking on the lock.
 */
#include "runtime/methods.h"

#include <map>
#include <mutex>

#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt {
namespace {

// Bases stay in the order given, which is the order Lookup searches them.
struct ClassTable {
  std::vector<std::string> bases;         // upper case
  std::map<std::string, Method> methods;  // by upper-case name
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassTable> classes;  // by upper-case class name
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The method `upperName` of class `upperClass` or of a base; null if none.
// The caller holds the registry's lock.
const Method* Lookup(const Registry& r, const std::string& upperClass, const std::string& upperName,
                     int depth = 0) {
  // Bases that form a cycle, or a chain deeper than 32, end as "not answered" instead of endless
  // recursion; a base that was never registered likewise finds nothing and the next base is tried.
  if (depth > 32) return nullptr;  // a cycle of bases
  auto cls = r.classes.find(upperClass);
  if (cls == r.classes.end()) return nullptr;
  auto it = cls->second.methods.find(upperName);
  if (it != cls->second.methods.end()) return &it->second;
  for (const std::string& base : cls->second.bases) {
    if (const Method* m = Lookup(r, base, upperName, depth + 1)) return m;
  }
  return nullptr;
}

// A copy, since a later RegisterMethods may replace the entry once the lock is gone; an empty
// Method, which tests false, when no class answers.
Method Find(const Object& object, std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const Method* m = Lookup(r, Upper(object.className()), Upper(name));
  return m ? *m : Method();
}

// The three messages every class object answers.
bool SendToClass(ClassObject& cls, const Value& self, std::string_view name, const Args& args,
                 Value& result) {
  if (EqualsIgnoreCase(name, "new")) {
    result = cls.makeInstance(args);
    return true;
  }
  if (EqualsIgnoreCase(name, "initClass")) {
    // The Value that holds the class, not a new one.
    result = self;
    return true;
  }
  if (EqualsIgnoreCase(name, "className")) {
    result = Value(cls.className());
    return true;
  }
  return false;
}

}  // namespace

void RegisterMethods(std::string_view className, std::vector<std::string> bases,
                     std::vector<MethodEntry> methods) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The first registration makes the table; later ones replace the bases wholly but merge the
  // methods.
  ClassTable& table = r.classes[Upper(className)];
  table.bases.clear();
  for (const std::string& base : bases) table.bases.push_back(Upper(base));
  for (MethodEntry& entry : methods) table.methods[Upper(entry.name)] = std::move(entry.method);
}

bool RespondsTo(const Object& object, std::string_view name) {
  // A class object never consults the registry, even if methods were registered under its class
  // name.
  if (dynamic_cast<const ClassObject*>(&object) != nullptr) {
    return EqualsIgnoreCase(name, "new") || EqualsIgnoreCase(name, "initClass") ||
           EqualsIgnoreCase(name, "className");
  }
  return static_cast<bool>(Find(object, name));
}

Value Send(const Value& object, std::string_view name, const Args& args) {
  if (!object.isObject()) {
    throw RuntimeError("no exported method",
                       std::string(name) + " (" + object.typeLetter() + " is no object)");
  }
  Object& self = *object.object();
  if (auto* cls = dynamic_cast<ClassObject*>(&self)) {
    Value result;
    if (SendToClass(*cls, object, name, args, result)) return result;
    throw RuntimeError("no exported method", "class " + cls->className() + ":" + std::string(name));
  }
  Method m = Find(self, name);
  if (!m) throw RuntimeError("no exported method", self.className() + ":" + std::string(name));
  // Runs outside the registry's lock.
  return m(self, args);
}

Value Assign(const Value& object, std::string_view name, const Value& value) {
  // Assign(o, "newTitle", b) sends "_newTitle" with b as its only argument and answers what that
  // method answers.
  return Send(object, "_" + std::string(name), {value});
}

void RegisterClassFunction(std::string_view name, ClassObject::Factory factory) {
  // Made once here and held by the routine, so every call of the class function answers the same
  // object.
  auto cls = std::make_shared<ClassObject>(std::string(name), std::move(factory));
  RegisterRoutine(name,
                  [cls](const Args&) { return Value(std::static_pointer_cast<Object>(cls)); });
}

}  // namespace kalvento::rt
