// One application object for every window test; the offscreen platform
// unless the environment chose one (test discovery runs without it).
#include <gtest/gtest.h>

#include <QByteArray>

#include "app/ui/duz_application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  duz::ui::TDuzApplication app(argc, argv);
  duz::ui::InstallUiDefaults();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
