// The sample company's document written from the built-in resources into a folder and
// opened through the program's open road, for tests that want real records. The caller
// closes it (CloseOpenDocument) and takes the resources down (InstallAppResources(nullptr, 0)).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/document/document.h"
#include "app/resources/builtinresources.h"
#include "app/shell/smallhelpers.h"
#include "foundation/files/filespec.h"

namespace qs_test {

inline testing::AssertionResult OpenSampleCompany(const std::string& path) {
  InstallBuiltInResources();
  CFileSpec destination;
  destination.Specify(path.c_str());
  if (OSErr made = MakeDovaWidgetsFile(&destination); made != noErr)
    return testing::AssertionFailure() << "the sample company was not written: " << made;
  if (OSErr opened = ::OpenDocumentFile(path); opened != noErr)
    return testing::AssertionFailure() << "the sample company did not open: " << opened;
  return testing::AssertionSuccess();
}

}  // namespace qs_test
