// "Trevalux.Scan.svg": the decimal digits of each start's largest term
// against the start, both on logarithmic axes, as the greatest in each bin
// of starts (kBinsPerDecade to a decade), with the starts that set a record
// marked and labelled.  Plain SVG 1.1 with no script and no external
// reference; each mark carries a tooltip.

#include <cmath>
#include <sstream>
#include <string>

#include "longrun_internal.h"
#include "scan_files.h"

namespace scan {

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 560;
constexpr double kLeft = 100, kRight = kWidth - 30, kTop = 80, kBottom = kHeight - 60;

std::string Num(double v) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    s << v;
    return s.str();
}

// 1234567 as "1,234,567".
std::string Grouped(long long v) {
    const std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Where a point goes: log10 of the start across, from the first start to
// the last; log10 of the digits up, over whole decades.
struct Frame {
    double startLo, startHi;  // log10 of the starts at the two ends
    int digitDecades;         // decades of digits up

    double X(double start) const {
        return kLeft + (std::log10(start) - startLo) / (startHi - startLo) * (kRight - kLeft);
    }
    double Y(double digits) const { return kBottom - std::log10(digits) / digitDecades * (kBottom - kTop); }
};

Frame FrameOf(const Ledger& l) {
    Frame f;
    f.startLo = std::log10(static_cast<double>(l.first));
    f.startHi = std::log10(static_cast<double>(l.last));
    if (f.startHi - f.startLo < 1e-9) {
        f.startLo -= 0.5;
        f.startHi += 0.5;
    }
    long long most = 1;
    for (const auto& [bin, digits] : l.bins) most = digits > most ? digits : most;
    f.digitDecades = 1;
    while (std::pow(10.0, f.digitDecades) < static_cast<double>(most)) ++f.digitDecades;
    return f;
}

void WriteHead(std::ostream& f, const Ledger& l, const std::string& state) {
    const std::string title = "Largest terms of the juggler sequences of the starts " + std::to_string(l.first) +
                              ".." + std::to_string(l.last);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << kWidth << "\" height=\""
      << kHeight << "\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\" font-family=\"sans-serif\">\n"
      << "<title>" << title << ": " << state << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text class=\"title\" x=\"" << kWidth / 2 << "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">"
      << title << "</text>\n"
      << "<text class=\"end\" x=\"" << kWidth / 2 << "\" y=\"50\" text-anchor=\"middle\" font-size=\"14\">" << state
      << "</text>\n";
}

// A line per decade on both axes, the axes and their names.
void WriteAxes(std::ostream& f, const Frame& fr) {
    for (int k = 0; k <= fr.digitDecades; ++k) {
        const double y = fr.Y(std::pow(10.0, k));
        f << "<g class=\"ytick\"><line x1=\"" << kLeft << "\" y1=\"" << Num(y) << "\" x2=\"" << kRight << "\" y2=\""
          << Num(y) << "\" stroke=\"#dddddd\"/><text x=\"" << kLeft - 8 << "\" y=\"" << Num(y + 4)
          << "\" text-anchor=\"end\" font-size=\"12\">" << Grouped(std::llround(std::pow(10.0, k))) << "</text></g>\n";
    }
    for (int k = static_cast<int>(std::ceil(fr.startLo - 1e-9)); k <= fr.startHi + 1e-9; ++k) {
        const double x = fr.X(std::pow(10.0, k));
        f << "<g class=\"xtick\"><line x1=\"" << Num(x) << "\" y1=\"" << kTop << "\" x2=\"" << Num(x) << "\" y2=\""
          << kBottom + 5 << "\" stroke=\"#dddddd\"/><text x=\"" << Num(x) << "\" y=\"" << kBottom + 20
          << "\" text-anchor=\"middle\" font-size=\"12\">10^" << k << "</text></g>\n";
    }
    f << "<line x1=\"" << kLeft << "\" y1=\"" << kBottom << "\" x2=\"" << kRight << "\" y2=\"" << kBottom
      << "\" stroke=\"black\"/>\n<line x1=\"" << kLeft << "\" y1=\"" << kTop << "\" x2=\"" << kLeft << "\" y2=\""
      << kBottom << "\" stroke=\"black\"/>\n<text x=\"" << (kLeft + kRight) / 2 << "\" y=\"" << kHeight - 18
      << "\" text-anchor=\"middle\" font-size=\"13\">start x(0), logarithmic</text>\n<text x=\"24\" y=\""
      << (kTop + kBottom) / 2 << "\" text-anchor=\"middle\" font-size=\"13\" transform=\"rotate(-90 24 "
      << (kTop + kBottom) / 2 << ")\">decimal digits of the largest term, logarithmic</text>\n";
}

// The greatest of each bin, at the bin's middle start (within the range).
void WriteBins(std::ostream& f, const Frame& fr, const Ledger& l) {
    f << "<polyline class=\"bins\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\" points=\"";
    for (const auto& [bin, digits] : l.bins) {
        double s = std::pow(10.0, (bin + 0.5) / kBinsPerDecade);
        s = std::fmin(std::fmax(s, static_cast<double>(l.first)), static_cast<double>(l.last));
        f << Num(fr.X(s)) << "," << Num(fr.Y(static_cast<double>(digits))) << " ";
    }
    f << "\"/>\n";
}

// Each start that set a max record: a ring and its start and digits,
// labels alternating above and below the mark.
void WriteRecords(std::ostream& f, const Frame& fr, const Ledger& l) {
    int k = 0;
    for (const Row& r : l.rows) {
        if (r.kind != Row::Kind::kMax) continue;
        const double x = fr.X(static_cast<double>(r.start)), y = fr.Y(static_cast<double>(r.maxDigits));
        const double ly = k++ % 2 == 0 ? y - 9 : y + 17;
        f << "<g class=\"record\"><circle cx=\"" << Num(x) << "\" cy=\"" << Num(y)
          << "\" r=\"4\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\"><title>start " << r.start << ": "
          << Grouped(r.maxDigits) << " digits at x(" << r.maxIndex << "), " << r.steps
          << " steps</title></circle><text x=\"" << Num(x) << "\" y=\"" << Num(ly)
          << "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#d62728\">" << r.start << "</text></g>\n";
    }
}

}  // namespace

bool WritePicture(const Ledger& ledger, const std::string& state) {
    const Frame frame = FrameOf(ledger);
    return longrun::WriteAtomically(kPictureFile, [&](std::ostream& f) {
        WriteHead(f, ledger, state);
        WriteAxes(f, frame);
        WriteBins(f, frame, ledger);
        WriteRecords(f, frame, ledger);
        f << "</svg>\n";
    });
}

}  // namespace scan
