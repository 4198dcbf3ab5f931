// The benchmark table: one row per measurement, the plug-in's figure beside
// its baseline's, their ratio and the goal the ratio is held against. Rows
// have short names; what each measures stands in a legend under the table,
// and every line fits REPORT_COLUMNS.
#pragma once

#include <string>
#include <vector>

#include "Timing.h"

const size_t REPORT_COLUMNS = 100;

struct ReportRow {
    std::string name;        // a short name for the table
    std::string measured;    // for the legend: the plug-in's path against its baseline
    std::string plugin;      // the plug-in's figure
    std::string baseline;    // the baseline's figure
    double ratio = 0;        // of the medians: baseline time over plug-in time; 0 when not measured
    double minimumRatio = 0; // the same of the minimums
    double goal = 0;         // the least ratio wanted; 0 when the row is only reported
    bool atMost = false;     // the goal is the greatest ratio wanted instead
    std::string note;        // why the row has no figures
};

// A row for work of bytes per pair, its figures as throughput and median time.
ReportRow throughputRow(const std::string& name, const std::string& measured, const Pairs& pairs,
                        double bytes, double goal);
// A row for rounds of count requests each, its figures as time per request.
ReportRow requestRow(const std::string& name, const std::string& measured, const Pairs& pairs, double count,
                     double goal);

// A row for rounds of count operations each, its figures as time per
// operation; unit names the operation.
ReportRow operationRow(const std::string& name, const std::string& measured, const Pairs& pairs, double count,
                       const char* unit, double goal);

// A row for one timed run per pair, its figures in milliseconds and its
// ratio the plug-in's time over the baseline's, held to at most goal.
ReportRow durationRow(const std::string& name, const std::string& measured, const Pairs& pairs, double goal);

// The table as text: the lines of heading before it, the legend and the
// lines of footer after it, each wrapped to REPORT_COLUMNS.
std::string formatReport(const std::vector<std::string>& heading, const std::vector<ReportRow>& rows,
                         const std::vector<std::string>& footer);

// The rows as lines of tab-separated fields (name, ratio, goal, met), which
// formatSideBySide reads: how another build of the benchmarks hands over its
// rows.
std::string formatRowFields(const std::vector<ReportRow>& rows);

// This build's rows beside another build's (its formatRowFields text), matched
// by name: each row's ratio and whether it met its goal, for both builds.
std::string formatSideBySide(const std::string& heading, const std::string& thisBuild,
                             const std::vector<ReportRow>& rows, const std::string& otherBuild,
                             const std::string& otherFields);
