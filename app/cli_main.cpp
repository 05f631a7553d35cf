// velmark-cli: one whole test of the bench from the command line. The steps
// live in harness/ (CTestSteps, CliMain); a front end adds its own options
// (the charts' files) through CliHooks.
#include "harness/cli.h"

int main(int argc, char** argv) {
    CliHooks hooks;
    return CliMain(argc, argv, &hooks);
}
