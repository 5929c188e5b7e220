// The setup subsystem's start.
#include "setup/setup.h"

#include "app/shell/changenotify.h"
#include "app/windows/windowfactory.h"
#include "lists/listwindows.h"
#include "setup/accountform.h"
#include "setup/accountlist.h"
#include "setup/assistant/assistant.h"
#include "setup/catlist.h"
#include "setup/charts/builtincharts.h"
#include "setup/jobs/jobform.h"
#include "setup/newdoc/newdoc.h"
#include "setup/jobs/joblist.h"
#include "setup/productlist/productlist.h"
#include "setup/products/prodform.h"
#include "setup/tax/taxlist.h"
#include "setup/tax/finalisedlg.h"
#include "setup/tax/override.h"

// Connects the setup windows to the rest of the program at start. Each area's installer does its
// own registering, while the categories form and the accounts and categories lists, which have no
// installer here, are registered directly at the end. What is handed over for those three are
// small functions to be called later, so no such window is created here.
void InstallSetupHooks() {
  InstallAccountForm();
  InstallProductForm();
  InstallJobForm();
  InstallJobList();
  InstallProductList();
  InstallTaxList();
  InstallTaxOverride();
  InstallFinaliseGSTDialog();
  InstallNewDocumentWindows();
  InstallSetupAssistant();
  InstallChartHooks();
  RegisterClassMaker(CCatForm::kClass, [] { return static_cast<CObject*>(new CCatForm); });
  // The opener is given an integer that it ignores: the accounts list opens the same way whatever
  // is passed.
  RegisterListWindow(CAccountList::kCommand, tListWindow::kAccounts,
                     [](int32_t) -> ListWindow* { return OpenAccountsList(); });
  RegisterListWindow(CCatList::kCommand, tListWindow::kCategories,
                     [](int32_t) -> ListWindow* { return OpenCategoriesList(); });
}
