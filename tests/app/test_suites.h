#pragma once
// Each file of the window's tests runs its Qt Test classes through one of these.
namespace tallowin::app::test {

int runCatalogWindowTests(int argc, char** argv);
int runWindowTests(int argc, char** argv);
int runDialogTests(int argc, char** argv);
int runStatisticsTests(int argc, char** argv);
int runInstanceTests(int argc, char** argv);
int runScreenshots(int argc, char** argv);
int runScanResultsTests(int argc, char** argv);
int runFileIconTests(int argc, char** argv);
int runLayoutTests(int argc, char** argv);
int runKeyboardTests(int argc, char** argv);
int runDiskDriveTests(int argc, char** argv);

}  // namespace tallowin::app::test
