// The class numbers that record forms and list panes are made by, and the makers their
// subsystems register.
#include "app/windows/windowfactory.h"

#include <array>
#include <map>

#include "foundation/core/log.h"

namespace {

// Keeps two registries from numbers to functions that make objects, one for classes and one for
// forms. Class numbers are checked against two fixed tables, form numbers against none. Makers
// have to be registered before the first request, since a lookup without one logs an error and
// returns null.
constexpr std::array<int16_t, 14> kFormClasses = {0, 2, 3, 4, 7, 9, 10, 11, 27, 28, 37, 38, 39, 41};
constexpr std::array<int16_t, 16> kPaneClasses = {12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 25, 26, 31, 32, 33, 40};

std::map<int16_t, tClassMaker>& ClassMakers() {
  // Built at the first call, so a maker can be registered however early the program does it.
  static std::map<int16_t, tClassMaker> makers;
  return makers;
}

std::map<int16_t, tClassMaker>& FormMakers() {
  static std::map<int16_t, tClassMaker> makers;
  return makers;
}

template <size_t N>
bool Holds(const std::array<int16_t, N>& numbers, int16_t number) {
  for (int16_t known : numbers)
    if (known == number) return true;
  return false;
}

}  // namespace

bool FormClassNumber(int16_t number) {
  return Holds(kFormClasses, number);
}

bool KnownClassNumber(int16_t number) {
  return FormClassNumber(number) || Holds(kPaneClasses, number);
}

bool RegisterClassMaker(int16_t number, tClassMaker maker) {
  if (!KnownClassNumber(number) || !maker) {
    ConsoleOutput("[ERROR] no window class has the number %d", int(number));
    return false;
  }
  // A second maker for the same number replaces the first.
  ClassMakers()[number] = std::move(maker);
  return true;
}

void ClearClassMakers() {
  ClassMakers().clear();
}

CObject* new_by_enum(int16_t number) {
  // Tested apart from the lookup, so that the log tells a wrong number from a class whose maker is
  // not registered.
  if (!KnownClassNumber(number)) {
    ConsoleOutput("[ERROR] no window class has the number %d", int(number));
    return nullptr;
  }
  auto found = ClassMakers().find(number);
  if (found == ClassMakers().end()) {
    ConsoleOutput("[ERROR] the window class %d is not available yet", int(number));
    return nullptr;
  }
  return found->second();
}

bool HasClassMaker(int16_t number) {
  return ClassMakers().count(number) != 0;
}

void RegisterFormMaker(int16_t formNumber, tClassMaker maker) {
  // An empty maker is dropped without a log line and leaves an earlier one in place.
  if (maker) FormMakers()[formNumber] = std::move(maker);
}

CObject* new_by_form(int16_t formNumber) {
  auto found = FormMakers().find(formNumber);
  if (found == FormMakers().end()) {
    ConsoleOutput("[ERROR] the form %d is not available yet", int(formNumber));
    return nullptr;
  }
  return found->second();
}
