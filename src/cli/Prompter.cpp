#include "cli/Prompter.h"

#include "platform/Terminal.h"
#include "texts/TestText.h"

namespace zv::cli {

plan::Answer TerminalPrompter::AskFor(const std::string& port, const plan::Step& step) {
  if (yes_) return plan::Answer::PassNotAsked;
  if (!CanAskOnTerminal()) return plan::Answer::Unavailable;
  std::lock_guard lock(mu_);
  for (;;) {
    std::fprintf(stderr, "%s%s%s ", port.empty() ? "" : (port + ": ").c_str(), step.first.c_str(),
                 text::kPromptQuestion);
    std::fflush(stderr);
    std::optional<std::string> line = ReadTerminalLine(stop_);
    if (!line) return plan::Answer::Unavailable;
    const std::string& a = *line;
    if (a == "p" || a == "P" || a == "pass" || a == "y" || a == text::kPromptPass) return plan::Answer::Pass;
    if (a == "f" || a == "F" || a == "fail" || a == "n" || a == text::kPromptFail) return plan::Answer::Fail;
  }
}

}  // namespace zv::cli
