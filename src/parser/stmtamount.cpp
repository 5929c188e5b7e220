// The statement amount of a transaction by its type and state letter.
#include "parser/stmtamount.h"

double StatementAmount(ConstStringPtr type, double gross) {
  if (type == nullptr || type[0] < 2) return 0;
  unsigned char first = type[1], second = type[2];
  unsigned char state = type[0] >= 3 ? type[3] : 0;
  if (first == 'D' && second == 'I') return gross;
  if (first == 'C' && second == 'P' && state == 'D') return gross;
  if (first == 'C' && second == 'R' && state == 'D') return -gross;
  return 0;
}
