// The network adjustment in the survey report. The reference multi-site static engine reports
// its adjustment as messages, one line each: the global tests, every session baseline's
// residual, the loop misclosures, the adjusted points and the baselines it left out. This
// reads those lines back into the report's model; a line it does not know is left alone, so
// the result of any other engine has no adjustment.
#pragma once

#include <string>

#include "survey_report_model.h"

namespace vox::tools::report {

// Takes one message text into `a`; false when the text is no line of the adjustment.
bool TakeAdjustmentLine(const std::string& text, Adjustment& a);

// The adjusted point of that name; null when the adjustment did not place it.
const AdjustedPoint* AdjustedPointNamed(const SurveyReport& report, const std::string& name);

// Once the occupations and vectors are read: the session with the worst flagged baseline and
// the occupations that make it up, so the report can say what to drop from the job.
void FindSuspectSession(SurveyReport& report);

}  // namespace vox::tools::report
