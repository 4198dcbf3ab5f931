// Formats the benchmark table as aligned columns of a Markdown table with a
// legend under it.
#include "Report.h"

#include <cstdio>
#include <map>

namespace {

std::string format(const char* pattern, double first, double second) {
    char text[96];
    snprintf(text, sizeof text, pattern, first, second);
    return text;
}

std::string goalText(const ReportRow& row) {
    if (row.goal <= 0) return "report";
    return format(row.atMost ? "<= %g" : ">= %g", row.goal, 0);
}

std::string metText(const ReportRow& row) {
    if (row.ratio <= 0) return "-";
    if (row.goal <= 0) return "-";
    bool met = row.atMost ? row.ratio <= row.goal : row.ratio >= row.goal;
    return met ? "yes" : "no";
}

std::string ratioText(const ReportRow& row) {
    return row.ratio > 0 ? format("%.2f", row.ratio, 0) : "-";
}

std::string minimumRatioText(const ReportRow& row) {
    return row.minimumRatio > 0 ? format("%.2f", row.minimumRatio, 0) : "-";
}

void pad(std::string& line, const std::string& cell, size_t width) {
    line += "| " + cell + std::string(width - cell.size(), ' ') + " ";
}

// text broken at spaces into lines of at most REPORT_COLUMNS, the first
// starting with first and the others with as many spaces; a word longer than
// a line stands alone on its line.
std::string wrap(const std::string& first, const std::string& text) {
    std::string out, line = first;
    size_t at = 0;
    bool empty = true;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!empty && line.size() + 1 + word.size() > REPORT_COLUMNS) {
            out += line + "\n";
            line = std::string(first.size(), ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    return out + line + "\n";
}

// A note's lines: "- " notes hang under their dash.
std::string wrapNote(const std::string& note) {
    if (note.compare(0, 2, "- ") == 0) return wrap("- ", note.substr(2));
    return note.empty() ? "\n" : wrap("", note);
}

} // namespace

ReportRow throughputRow(const std::string& name, const std::string& measured, const Pairs& pairs,
                        double bytes, double goal) {
    ReportRow row;
    row.name = name;
    row.measured = measured;
    row.goal = goal;
    if (pairs.empty()) return row;
    const double mib = 1024.0 * 1024.0;
    auto figure = [&](const std::vector<double>& times) {
        double middle = median(times), least = minimum(times);
        char text[96];
        snprintf(text, sizeof text, "%.0f MiB/s (%.3g ms, min %.3g)", bytes / mib / middle, middle * 1000,
                 least * 1000);
        return std::string(text);
    };
    row.plugin = figure(pairs.plugin);
    row.baseline = figure(pairs.baseline);
    row.ratio = pairs.ratio();
    row.minimumRatio = pairs.minimumRatio();
    return row;
}

ReportRow requestRow(const std::string& name, const std::string& measured, const Pairs& pairs, double count,
                     double goal) {
    return operationRow(name, measured, pairs, count, "req", goal);
}

ReportRow operationRow(const std::string& name, const std::string& measured, const Pairs& pairs, double count,
                       const char* unit, double goal) {
    ReportRow row;
    row.name = name;
    row.measured = measured;
    row.goal = goal;
    if (pairs.empty()) return row;
    std::string pattern = std::string("%.2f us/") + unit + " (min %.2f)";
    row.plugin =
        format(pattern.c_str(), median(pairs.plugin) / count * 1e6, minimum(pairs.plugin) / count * 1e6);
    row.baseline =
        format(pattern.c_str(), median(pairs.baseline) / count * 1e6, minimum(pairs.baseline) / count * 1e6);
    row.ratio = pairs.ratio();
    row.minimumRatio = pairs.minimumRatio();
    return row;
}

ReportRow durationRow(const std::string& name, const std::string& measured, const Pairs& pairs, double goal) {
    ReportRow row;
    row.name = name;
    row.measured = measured + "; ratio = cost / cost";
    row.goal = goal;
    row.atMost = true;
    if (pairs.empty()) return row;
    row.plugin = format("%.1f ms (min %.1f)", median(pairs.plugin) * 1000, minimum(pairs.plugin) * 1000);
    row.baseline =
        format("%.1f ms (min %.1f)", median(pairs.baseline) * 1000, minimum(pairs.baseline) * 1000);
    row.ratio = pairs.costRatio();
    row.minimumRatio = pairs.minimumCostRatio();
    return row;
}

namespace {

// Lines of cells as a Markdown table, its first line the heading.
std::string formatCells(const std::vector<std::vector<std::string>>& cells) {
    std::vector<size_t> widths(cells[0].size(), 0);
    for (const auto& line : cells)
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i].size() > widths[i]) widths[i] = line[i].size();
    std::string text;
    for (size_t at = 0; at < cells.size(); ++at) {
        std::string line;
        for (size_t i = 0; i < cells[at].size(); ++i)
            pad(line, cells[at][i], widths[i]);
        text += line + "|\n";
        if (at == 0) {
            std::string rule;
            for (size_t width : widths)
                rule += "|" + std::string(width + 2, '-');
            text += rule + "|\n";
        }
    }
    return text;
}

} // namespace

std::string formatReport(const std::vector<std::string>& heading, const std::vector<ReportRow>& rows,
                         const std::vector<std::string>& footer) {
    std::vector<std::vector<std::string>> cells;
    cells.push_back(
        {"row", "plug-in: median (min)", "limit: median (min)", "ratio", "min ratio", "goal", "met"});
    size_t nameWidth = 0;
    for (const ReportRow& row : rows) {
        std::string plugin = !row.plugin.empty() ? row.plugin : row.note.empty() ? "not measured" : "failed";
        cells.push_back({row.name, plugin, row.baseline.empty() ? "-" : row.baseline, ratioText(row),
                         minimumRatioText(row), goalText(row), metText(row)});
        if (row.name.size() > nameWidth) nameWidth = row.name.size();
    }

    std::string text;
    for (const std::string& line : heading)
        text += wrapNote(line);
    text += "\n" + formatCells(cells);
    text += "\nrows:\n";
    for (const ReportRow& row : rows) {
        std::string legend = row.measured;
        if (!row.note.empty()) legend += " (" + row.note + ")";
        text += wrap("  " + row.name + std::string(nameWidth - row.name.size() + 2, ' '), legend);
    }
    for (const std::string& line : footer)
        text += wrapNote(line);
    return text;
}

std::string formatRowFields(const std::vector<ReportRow>& rows) {
    std::string text;
    for (const ReportRow& row : rows)
        text += row.name + "\t" + ratioText(row) + "\t" + goalText(row) + "\t" + metText(row) + "\n";
    return text;
}

std::string formatSideBySide(const std::string& heading, const std::string& thisBuild,
                             const std::vector<ReportRow>& rows, const std::string& otherBuild,
                             const std::string& otherFields) {
    // The other build's ratio and verdict by row name.
    std::map<std::string, std::pair<std::string, std::string>> other;
    size_t at = 0;
    while (at < otherFields.size()) {
        size_t end = otherFields.find('\n', at);
        if (end == std::string::npos) end = otherFields.size();
        size_t next = end + 1;
        if (end > at && otherFields[end - 1] == '\r') --end;
        std::vector<std::string> fields;
        size_t field = at;
        while (field <= end) {
            size_t tab = otherFields.find('\t', field);
            if (tab == std::string::npos || tab > end) tab = end;
            fields.push_back(otherFields.substr(field, tab - field));
            field = tab + 1;
        }
        if (fields.size() == 4) other[fields[0]] = {fields[1], fields[3]};
        at = next;
    }
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"row", thisBuild + " ratio", "met", otherBuild + " ratio", "met", "goal"});
    for (const ReportRow& row : rows) {
        auto found = other.find(row.name);
        bool known = found != other.end();
        cells.push_back({row.name, ratioText(row), metText(row), known ? found->second.first : "not measured",
                         known ? found->second.second : "-", goalText(row)});
    }
    return wrapNote(heading) + "\n" + formatCells(cells);
}
