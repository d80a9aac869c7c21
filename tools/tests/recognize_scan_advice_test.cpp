// recognize --scan-advice: the estimate a scan would make of an engraved page.
#include <gtest/gtest.h>

#include "tools/tests/tool_run.h"

namespace {

TEST(RecognizeScanAdvice, IntervalAngleAndAdvice) {
  const QString data = QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/");
  struct Case {
    const char* page;
    const char* dpi;
    const char* expected;
  } cases[] = {
      {"piano_rotated_cw.tif", nullptr, "\"interval\": 21,\n  \"angle\": -1.0"},
      {"piano.tif", nullptr, "\"resolution\": 300,\n  \"interval\": 21,\n  \"angle\": 0.000,\n  \"advice\": 0"},
      // Lines 14 pixels apart: 490 dpi would bring them near 23; at 600 dpi there is nothing to offer.
      {"eight_staves.tif", nullptr, "\"interval\": 14,\n  \"angle\": 0.000,\n  \"advice\": 490"},
      {"eight_staves.tif", "600", "\"resolution\": 600,\n  \"interval\": 14,\n  \"angle\": 0.000,\n  \"advice\": 0"},
  };
  for (const Case& c : cases) {
    QStringList args{QStringLiteral("--scan-advice"), data + QLatin1String(c.page)};
    if (c.dpi) args << QStringLiteral("--dpi") << QLatin1String(c.dpi);
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String(c.expected))) << c.page << "\n" << run.out.toStdString();
  }
  EXPECT_EQ(RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--scan-advice"), data + "missing.tif"}).exitCode, 1);
}

}  // namespace
