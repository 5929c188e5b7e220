// The makers of the new document's windows.
#include "setup/newdoc/newdoc.h"

#include "setup/newdoc/companyform.h"
#include "setup/newdoc/logoform.h"
#include "setup/newdoc/yearsetup.h"

void InstallNewDocumentWindows() {
  InstallYearSetup();
  InstallCompanyForm();
  InstallLogoForm();
}
