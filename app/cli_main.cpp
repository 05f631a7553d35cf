// velmark-cli: one whole test of the bench from the command line. The steps
// live in harness/ (CBenchSession, CliMain); a front end adds its own options
// (the charts' files) through CliHooks.
#include "harness/cli.h"
#include "ui/chart_export_logic.h"

int main(int argc, char** argv) {
    CliHooks hooks = ChartCliHooks();
    return CliMain(argc, argv, &hooks);
}
