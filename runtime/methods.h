#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace kalvento::rt {

// Objects that answer their methods and members by name, as code that made
// them by class name calls them (oDlg:create(), oDlg:area, oDlg:newTitle := b).
//
// Each class registers a table of methods under its class name, with the
// names of its base classes; a call looks in the object's own class first,
// then in its bases depth first, in the order they were given. Names are
// compared without regard to case. A member is two entries: its name reads
// it, "_" plus its name assigns it (the argument is the new value).
//
// Registration happens at start-up (it is guarded by a lock); calls may come
// from any thread and run on the calling thread.
using Method = std::function<Value(Object& self, const Args& args)>;

struct MethodEntry {
  std::string name;
  Method method;
};

// Registers (or replaces) the methods of `className`. Calling it again for the
// same class adds to its table and replaces entries of the same name.
void RegisterMethods(std::string_view className, std::vector<std::string> bases,
                     std::vector<MethodEntry> methods);

// Does the object's class or a base answer `name`?
bool RespondsTo(const Object& object, std::string_view name);

// object:name(args...). A value that is no object, or a name its class does
// not answer, is the runtime error "no exported method".
Value Send(const Value& object, std::string_view name, const Args& args = {});
// object:name := value.
Value Assign(const Value& object, std::string_view name, const Value& value);

// A class as a value: what a class function answers. new(...) makes an
// instance and initialises it with the arguments; className() the name;
// initClass() the class itself.
class ClassObject : public Object {
 public:
  using Factory = std::function<Value(const Args& args)>;
  ClassObject(std::string name, Factory factory)
      : name_(std::move(name)), factory_(std::move(factory)) {}
  std::string className() const override { return name_; }
  Value makeInstance(const Args& args) const { return factory_(args); }

 private:
  std::string name_;
  Factory factory_;
};

// Registers the class function `name`: it answers the class object, one per
// class, whose new(...) calls `factory`.
void RegisterClassFunction(std::string_view name, ClassObject::Factory factory);

}  // namespace kalvento::rt
