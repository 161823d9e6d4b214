// "Trevalux.svg": the decimal digits of every term against its index, on a
// logarithmic axis, odd and even terms in two colours, the peak marked, the
// first term and the end of the run in the title.  Plain SVG 1.1 with no
// script and no external reference, so that any browser or renderer opens
// it; each mark carries a tooltip with its index and digit count.

#include <cmath>
#include <sstream>
#include <string>

#include "longrun_internal.h"

namespace longrun {

namespace {

// Turns the noted terms of a run into one SVG document. WritePicture first settles everything the
// drawing depends on: the index range, the peak term and the number of decades on the digit axis.
// Its two mappings, X and Y, then turn an index and a digit count into pixels for every axis mark,
// line and circle. The body handed to WriteAtomically streams the elements in painting order, so
// later ones lie on top of earlier ones. The small helpers before it only format text and choose
// label spacing.
constexpr int kWidth = 960;
constexpr int kHeight = 560;
// The plot area runs from 100 to 930 across and from 80 to 500 down. SVG's y grows downwards, so
// kBottom is the larger value and heights are subtracted from it.
constexpr double kLeft = 100, kRight = kWidth - 30, kTop = 80, kBottom = kHeight - 60;
constexpr const char* kOddColour = "#d62728";
constexpr const char* kEvenColour = "#1f77b4";

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// 1234567 as "1,234,567".
std::string Grouped(long long v) {
    std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 before i = 1
        // (six left) and i = 4 (three left). The test i > 0 keeps 123456 from starting with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Fixed notation keeps exponents out of the coordinates, and the local stream leaves the file
// stream's format settings alone.
std::string Num(double v) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    s << v;
    return s.str();
}

// A step between index labels: 1, 2 or 5 times a power of ten, about ten
// labels across.
long long IndexStep(long long span) {
    long long step = 1;
    for (;;) {
        // The division drops the remainder, so up to 11 labels can appear. A span of 157 gives
        // 157, 78, 31 and 15 for steps 1, 2, 5 and 10, then 7 for 20, which is taken. A span of 0
        // gives 1.
        for (long long m : {1, 2, 5}) {
            if (span / (step * m) <= 10) return step * m;
        }
        step *= 10;
    }
}

// Where a term goes: its index across, from the first term's to the last
// one's; its digits up, on a logarithmic axis of whole decades.
struct Frame {
    long long first, last;  // the indices at the two ends
    double span;            // last - first, or 1 when they are equal
    int decades;            // powers of ten up the digit axis

    double X(long long index) const {
        return last > first ? kLeft + (index - first) * (kRight - kLeft) / span : (kLeft + kRight) / 2;
    }
    double Y(long long digits) const {
        return kBottom - std::log10(static_cast<double>(digits)) / decades * (kBottom - kTop);
    }
};

// The peak: the first term of the most digits, or the record's term when
// the run holds it (the record tells equal digit counts apart).
std::size_t PeakOf(const std::vector<TermNote>& terms) {
    std::size_t peak = 0;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (terms[k].digits > terms[peak].digits) peak = k;
    }
    const Largest& rec = Record();
    if (rec.known) {
        for (std::size_t k = 0; k < terms.size(); ++k) {
            if (terms[k].index == rec.index && terms[k].digits == rec.digits) peak = k;
        }
    }
    return peak;
}

// The frame of the whole run: decades enough for the peak's digits.
Frame FrameOf(const std::vector<TermNote>& terms, long long peakDigits) {
    Frame frame;
    frame.first = terms.front().index;
    frame.last = terms.back().index;
    frame.span = frame.last > frame.first ? static_cast<double>(frame.last - frame.first) : 1.0;
    frame.decades = 1;
    while (std::pow(10.0, frame.decades) < static_cast<double>(peakDigits)) ++frame.decades;
    return frame;
}

// The document's head with its title, and the title's two lines shown.
void WriteTitles(std::ostream& f, const std::string& title, const std::string& StartText,
                 const std::string& EndText) {
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << kWidth << "\" height=\""
      << kHeight << "\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\" font-family=\"sans-serif\">\n"
      << "<title>" << Escaped(title) << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text class=\"title\" x=\"" << kWidth / 2 << "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">"
      << Escaped("Juggler sequence from " + StartText) << "</text>\n"
      << "<text class=\"end\" x=\"" << kWidth / 2 << "\" y=\"50\" text-anchor=\"middle\" font-size=\"14\">"
      << Escaped(EndText) << "</text>\n";
}

// The digit axis's lines, one per power of ten, and the index axis's marks,
// then both axes and their names.
void WriteAxes(std::ostream& f, const Frame& frame) {
    for (int k = 0; k <= frame.decades; ++k) {
        const double y = kBottom - static_cast<double>(k) / frame.decades * (kBottom - kTop);
        f << "<g class=\"ytick\"><line x1=\"" << kLeft << "\" y1=\"" << Num(y) << "\" x2=\"" << kRight
          << "\" y2=\"" << Num(y) << "\" stroke=\"#dddddd\"/><text x=\"" << kLeft - 8 << "\" y=\""
          << Num(y + 4) << "\" text-anchor=\"end\" font-size=\"12\">" << Grouped(std::llround(std::pow(10.0, k)))
          << "</text></g>\n";
    }
    const long long step = IndexStep(frame.last - frame.first);
    for (long long i = (frame.first + step - 1) / step * step; i <= frame.last; i += step) {
        const double x = frame.X(i);
        f << "<g class=\"xtick\"><line x1=\"" << Num(x) << "\" y1=\"" << kBottom << "\" x2=\"" << Num(x)
          << "\" y2=\"" << kBottom + 5 << "\" stroke=\"black\"/><text x=\"" << Num(x) << "\" y=\""
          << kBottom + 20 << "\" text-anchor=\"middle\" font-size=\"12\">" << i << "</text></g>\n";
    }
    f << "<line x1=\"" << kLeft << "\" y1=\"" << kBottom << "\" x2=\"" << kRight << "\" y2=\"" << kBottom
      << "\" stroke=\"black\"/>\n"
      << "<line x1=\"" << kLeft << "\" y1=\"" << kTop << "\" x2=\"" << kLeft << "\" y2=\"" << kBottom
      << "\" stroke=\"black\"/>\n"
      << "<text x=\"" << (kLeft + kRight) / 2 << "\" y=\"" << kHeight - 18
      << "\" text-anchor=\"middle\" font-size=\"13\">index i</text>\n"
      << "<text x=\"24\" y=\"" << (kTop + kBottom) / 2 << "\" text-anchor=\"middle\" font-size=\"13\" "
      << "transform=\"rotate(-90 24 " << (kTop + kBottom) / 2
      << ")\">decimal digits of x(i), logarithmic</text>\n";
}

// The shape of the run, then one mark per term with its tooltip.
void WriteMarks(std::ostream& f, const Frame& frame, const std::vector<TermNote>& terms) {
    f << "<polyline class=\"path\" fill=\"none\" stroke=\"#999999\" stroke-width=\"1\" points=\"";
    for (const TermNote& t : terms) f << Num(frame.X(t.index)) << "," << Num(frame.Y(t.digits)) << " ";
    f << "\"/>\n";
    for (const TermNote& t : terms) {
        f << "<circle class=\"" << (t.odd ? "odd" : "even") << "\" cx=\"" << Num(frame.X(t.index)) << "\" cy=\""
          << Num(frame.Y(t.digits)) << "\" r=\"3\" fill=\"" << (t.odd ? kOddColour : kEvenColour)
          << "\"><title>x(" << t.index << "): " << Grouped(t.digits) << " digits, " << (t.odd ? "odd" : "even")
          << "</title></circle>\n";
    }
}

// A ring round the peak, its label on the side of the picture's middle.
void WritePeak(std::ostream& f, const Frame& frame, const TermNote& p) {
    const double px = frame.X(p.index), py = frame.Y(p.digits);
    const bool labelLeft = px > (kLeft + kRight) / 2;
    f << "<g class=\"peak\"><circle cx=\"" << Num(px) << "\" cy=\"" << Num(py)
      << "\" r=\"7\" fill=\"none\" stroke=\"black\" stroke-width=\"1.5\"/><text x=\""
      << Num(labelLeft ? px - 12 : px + 12) << "\" y=\"" << Num(py - 8) << "\" text-anchor=\""
      << (labelLeft ? "end" : "start") << "\" font-size=\"13\">peak x(" << p.index << "): " << Grouped(p.digits)
      << " digits</text></g>\n";
}

// The colours of odd and even terms, in the top right corner.
void WriteLegend(std::ostream& f) {
    const double lx = kRight - 250, ly = kTop + 10;
    f << "<g class=\"legend\" font-size=\"12\"><circle cx=\"" << lx << "\" cy=\"" << ly << "\" r=\"4\" fill=\""
      << kOddColour << "\"/><text x=\"" << lx + 10 << "\" y=\"" << ly + 4
      << "\">odd term: next is floor(sqrt(x^3))</text><circle cx=\"" << lx << "\" cy=\"" << ly + 18
      << "\" r=\"4\" fill=\"" << kEvenColour << "\"/><text x=\"" << lx + 10 << "\" y=\"" << ly + 22
      << "\">even term: next is floor(sqrt(x))</text></g>\n";
}

}  // namespace

bool WritePicture(const std::string& StartText, const std::string& EndText) {
    const std::vector<TermNote>& terms = Terms();
    if (terms.empty()) return true;
    const TermNote& peak = terms[PeakOf(terms)];
    const Frame frame = FrameOf(terms, peak.digits);
    const std::string title = "Juggler sequence from " + StartText + ": " + EndText;
    return WriteAtomically(kPictureFile, [&](std::ostream& f) {
        WriteTitles(f, title, StartText, EndText);
        WriteAxes(f, frame);
        WriteMarks(f, frame, terms);
        WritePeak(f, frame, peak);
        WriteLegend(f);
        f << "</svg>\n";
    });
}

}  // namespace longrun
