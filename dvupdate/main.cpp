// dvupdate: brings an installed add-on in line with the base product's sort
// order by copying QRVLOS2.SOR into the add-on's directory as DVAROOS2.SOR,
// with the source's date and time.
#include "common/install_failures.h"
#include "common/program_end.h"
#include "dvsetup/addon_directory.h"

int main() {
  InitFailureReporting("Dvupdate");
  RequireBaseFile("QRVLOS2.SOR");
  LocateTargetDir();
  CheckFreeSpace();
  InstallSortOrder();
  EndProgram(0);
}
