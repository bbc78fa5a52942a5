/*
 * Builds the whole report as one string in memory and returns it; writing it out is left to the
 * caller. Each unit becomes a suite by walking the plan's steps, not the recorded outcomes, so a
 * step that was never run still shows up, as skipped. Text from the plan, the job and the
 * instrument passes through Escaped, directly or by way of Attr, before it reaches the markup. No
 * state is kept between calls.
 */
#include "cli/JUnit.h"

#include <cstdio>

#include "job/TestLines.h"

namespace zv::cli {
namespace {

// The apostrophe may stay as it is, because Attr puts its values between double quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // A raw line break inside an attribute would be read back as a space; the character
      // reference survives. A carriage return falls to the default case and is dropped.
      case '\n': out += "&#10;"; break;
      // Without the cast, where char is signed, the bytes of a UTF-8 sequence would be negative
      // and be dropped as control characters.
      default:
        // XML 1.0 holds no other control characters.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

// The leading space lets calls be chained straight after an element's name. Only the value is
// escaped, so the name must already be valid XML.
std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}

// One measurement as a line of the case's output: quantity, value, limits, verdict.
std::string MeasurementLine(const plan::Measurement& m) {
  return m.channel + " " + std::string(plan::Key(m.quantity)) + "=" + m.valueText + " " +
         std::string(plan::Unit(m.quantity)) + " [" + m.limit.lowText + ", " + m.limit.highText + "] " +
         (m.pass ? "pass" : "fail");
}

std::string Suite(const plan::TestPlan& plan, const UnitRun& unit) {
  // Points into the unit's own result, and is null when the job ended without a test; the loop
  // over the steps then does not run.
  const plan::TestResult* test = unit.result.last.test ? &*unit.result.last.test : nullptr;
  std::string cases;
  int failures = 0, errors = 0, skipped = 0, count = 0;
  if (!test) {
    // The unit never reached its test: one case says why.
    ++count;
    // With status NoReply, for example, the type reads "no reply" and the suite counts one test
    // and one error.
    ++errors;
    cases += "    <testcase" + Attr("name", "before the test") + Attr("classname", plan.name) + Attr("time", "0.000") +
             ">\n      <error" + Attr("message", unit.detail) + Attr("type", std::string(RowOf(unit.status).word)) +
             "/>\n    </testcase>\n";
  }
  for (std::size_t i = 0; test && i < plan.steps.size(); ++i) {
    const plan::Step& step = plan.steps[i];
    ++count;
    // Outcomes are matched by their step index, not by their place in the list; if two carry the
    // same index, the later one is used.
    const plan::StepOutcome* o = nullptr;
    for (const plan::StepOutcome& s : test->steps)
      if (s.index == i) o = &s;
    const double took = o ? std::chrono::duration<double>(o->took).count() : 0;
    cases +=
        "    <testcase" + Attr("name", step.name) + Attr("classname", plan.name) + Attr("time", Seconds(took)) + ">\n";
    if (!o) {
      ++skipped;
      cases += "      <skipped/>\n";
    } else {
      if (!o->measurements.empty()) {
        cases += "      <properties>\n";
        for (const plan::Measurement& m : o->measurements)
          cases += "        <property" + Attr("name", m.channel + " " + std::string(plan::Key(m.quantity))) +
                   Attr("value", m.valueText) + "/>\n";
        cases += "      </properties>\n";
      }
      std::string out;
      for (const plan::Measurement& m : o->measurements) out += MeasurementLine(m) + "\n";
      if (!o->reply.empty()) out += o->reply + "\n";
      if (o->notAsked) out += "not asked (--yes)\n";
      if (o->verdict == plan::Verdict::Fail) {
        ++failures;
        // The first measurement outside its limits gives the message. A step that failed with no
        // such measurement keeps its name here.
        std::string message = step.name;
        for (const plan::Measurement& m : o->measurements)
          if (!m.pass) {
            message = job::MeasurementText(m);
            break;
          }
        cases +=
            "      <failure" + Attr("message", message) + Attr("type", "limit") + ">" + Escaped(out) + "</failure>\n";
      } else if (o->verdict == plan::Verdict::Error) {
        ++errors;
        cases += "      <error" + Attr("message", step.name) + Attr("type", std::string(plan::Name(o->verdict))) + ">" +
                 Escaped(out) + "</error>\n";
      }
      if (!out.empty()) cases += "      <system-out>" + Escaped(out) + "</system-out>\n";
    }
    cases += "    </testcase>\n";
  }
  std::string serial = unit.result.last.serial;
  // The head is made last because its attributes need the final counts. If the third of five steps
  // fails and the last two have no outcome, it says tests 5, failures 1, skipped 2.
  std::string head = "  <testsuite" + Attr("name", unit.port) + Attr("tests", std::to_string(count)) +
                     Attr("failures", std::to_string(failures)) + Attr("errors", std::to_string(errors)) +
                     Attr("skipped", std::to_string(skipped)) +
                     Attr("time", Seconds(std::chrono::duration<double>(unit.result.elapsed).count())) + ">\n";
  head += "    <properties>\n";
  head += "      <property" + Attr("name", "plan") + Attr("value", plan.name) + "/>\n";
  head += "      <property" + Attr("name", "plan_sha256") + Attr("value", plan.sha256) + "/>\n";
  head += "      <property" + Attr("name", "status") + Attr("value", std::string(RowOf(unit.status).word)) + "/>\n";
  head += "    </properties>\n";
  return head + cases + "  </testsuite>\n";
}

}  // namespace

// An empty list of units still gives a well-formed document, with no suite in it.
std::string JUnitXml(const plan::TestPlan& plan, const std::vector<UnitRun>& units) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + Attr("name", plan.name) + ">\n";
  for (const UnitRun& u : units) xml += Suite(plan, u);
  return xml + "</testsuites>\n";
}

}  // namespace zv::cli
