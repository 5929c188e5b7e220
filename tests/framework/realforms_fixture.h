// Forms built from the program's own templates with the real item makers.
#pragma once

#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/smalldialogs.h"

namespace qs_test {

class RealFormsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    CAccess::prompt.clear();
    CAccess::addToKeychain = false;
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    FormTest::TearDown();
  }
};

}  // namespace qs_test
