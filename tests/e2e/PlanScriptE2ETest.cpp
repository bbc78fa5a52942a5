// Scripted mode runs a test plan on the connected unit: the real tool
// against the real simulator, its prompts answered by `prompt` steps given
// before the plan, and a prompt nobody answered failing its step.
#include <algorithm>
#include <fstream>

#include "support/E2EFixture.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

const char* kPlan = R"(name: lamp check
steps:
  - mode: INDEPEND
  - set: {channel: CH1, voltage: 12.000, current: 1.000}
  - output: {channel: CH1, state: ON}
  - measure:
      name: CH1 at 12 V
      channel: CH1
      limits: {V: [11.90, 12.10], I: [0.00, 1.05]}
  - prompt: CH1 lamp lit?
)";

class PlanScriptE2E : public E2E {
 protected:
  std::string PlanFile() {
    const std::string path = sim->dir() + "/lamp.yaml";
    std::ofstream(path) << kPlan;
    return path;
  }
  static Lines From(const Lines& lines, const std::string& first) {
    auto it = std::find(lines.begin(), lines.end(), first);
    return Lines(it, lines.end());
  }
};

TEST_F(PlanScriptE2E, PromptsAnsweredByStepsAndUnanswered) {
  StartSim();
  const std::string plan = PlanFile();
  auto t = Run(ConnectSteps() + "prompt pass\nplan " + plan + "\nwait idle\nprompt fail\nplan " + plan +
               "\nwait idle\nplan " + plan + "\nwait idle\ndump\n");
  const Lines log = t->LogLines();
  std::vector<Lines> runs;
  for (auto it = log.begin(); (it = std::find(it, log.end(), "开始功能测试：lamp check")) != log.end(); ++it) {
    auto end = std::find_if(it, log.end(), [](const std::string& l) {
      return l.rfind("功能测试", 0) == 0 && l != "开始功能测试：lamp check";
    });
    runs.emplace_back(it, end == log.end() ? end : end + 1);
  }
  ASSERT_EQ(runs.size(), 3u) << t->out;
  EXPECT_EQ(runs[0].back(), "功能测试通过");
  EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "步骤5/5 CH1 lamp lit?：通过"), runs[0].end()) << t->out;
  EXPECT_EQ(runs[1].back(), "功能测试未通过：CH1 lamp lit?");
  EXPECT_NE(std::find(runs[1].begin(), runs[1].end(), "步骤5/5 CH1 lamp lit?：未通过"), runs[1].end()) << t->out;
  EXPECT_EQ(runs[2].back(), "功能测试未通过：CH1 lamp lit?");
  EXPECT_NE(std::find(runs[2].begin(), runs[2].end(), "步骤5/5 CH1 lamp lit?：出错"), runs[2].end()) << t->out;
  EXPECT_NE(t->err.find("prompt \"CH1 lamp lit?\" unanswered"), std::string::npos) << t->err;
  // Every run switched its output off, and the connect button is back.
  EXPECT_EQ(sim->State().at("/channels/CH1/output"_json_pointer).get<std::string>(), "OFF");
  EXPECT_TRUE(At(t->LastDump(), "controls.1002.enabled").get<bool>());
}

}  // namespace
}  // namespace zvtest
