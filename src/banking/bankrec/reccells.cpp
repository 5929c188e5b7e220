// The reconciliation lists' shared cells.
#include "banking/bankrec/reccells.h"

#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"

// Makes the text of one transaction column for a bank line. The caller supplies the line with its
// transaction already loaded; codes needing a format or a mix of both records are handled one by
// one, and the rest are fetched from the transaction.
void PutReconMoney(double amount, StringPtr text) {
  char formatted[256];
  my_snprintf(formatted, sizeof formatted, "%$", amount);
  StdToP(formatted, text);
}

bool ReconCellText(CTransaction& transaction, CDetail& line, int16_t code, int16_t width, StringPtr text) {
  text[0] = 0;
  switch (code) {
    case -kTransTransDate:
      NumberFormatter().FmtDtoP(0, transaction.RTransDate(), text);
      return true;
    case -kTransType:
      TransTypeName(transaction.RShortType(), text, width);
      return true;
    case kReconDescriptionColumn:
      GetGeneralDetailDescription(transaction, line, text, true);
      return true;
    case kReconAmountColumn:
      PutReconMoney(line.RDebit() - line.RCredit(), text);
      return true;
    case -kTransStatus: {
      Str255 status;
      transaction.RStatus(status);
      text[0] = status[0] ? 1 : 0;
      text[1] = status[1];
      return true;
    }
    default:
      break;
  }
  // These codes are left to the caller, with the text empty. A code of -20 passes and is fetched
  // as field 20, while 5 answers false.
  if (code >= 0 || code == kReconTickColumn || code <= kReconCalculatedColumn || code == -101) return false;
  // Our reference, analysis and any other field of the transaction as the record gives it.
  transaction.TryFetch(int16_t(-code), text);
  return true;
}
