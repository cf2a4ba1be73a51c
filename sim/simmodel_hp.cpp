/*
 * Simulates a 54600-series oscilloscope dialect. configFor chooses, from the model name, the
 * identity string, record length, joining command pair and the word reset gives the time-base
 * mode. The constructor then resets the state and fills the handler table, and some commands are
 * registered only for some configs. Handlers read and write the public state fields directly. The
 * waveform queries and WAV:DATA? all derive from the same pointsSent, xInc, xOrigin, yInc and
 * yRef, so preamble and samples stay consistent. prepare runs before each line and, with
 * banc.autoset set, rewrites timeRange.
 */
#include "simmodel_hp.h"

#include <cmath>
#include <numbers>

// The comparison ignores case, and only these three names are accepted.
bool SimHpModel::knows(const QString &name)
{
    const QString n = name.toUpper();
    return n == "54622D" || n == "54645A" || n == "54600A";
}

// Any name other than 54622D or 54645A falls through to the 54600A config. The model field is
// overwritten too, so name() then reports 54600A.
SimHpModel::Config SimHpModel::configFor(const QString &name)
{
    Config c;
    c.model = name.toUpper();
    if (c.model == "54622D") {
        c.idn = "AGILENT TECHNOLOGIES,54622D,MY40000123,A.02.30";
        c.agilent = true;
        c.joining = Vectors;
        c.recordPoints = 2000;
        c.normalMode = "MAIN";
    } else if (c.model == "54645A") {
        c.idn = "HEWLETT-PACKARD,54645A,0,A.01.50";
        c.joining = Connect;
        c.recordPoints = 2000;
        c.normalMode = "NORMAL";
    } else {
        c.model = "54600A";
        c.idn = "HEWLETT-PACKARD,54600A,0,A.01.20";
        c.joining = NoJoining;
        c.recordPoints = 1000;
        c.normalMode = "NORMAL";
    }
    return c;
}

// Channel 2 starts at half amplitude and -45 degrees so the two inputs differ. reset never touches
// the signals, so these survive it. build must come after cfg_ is set, because the command table
// depends on cfg_.joining and cfg_.agilent.
SimHpModel::SimHpModel(const Config &cfg) : cfg_(cfg)
{
    ch[1].signal.amplitude = 0.5;
    ch[1].signal.phaseDeg = -45.0;
    reset();
    build();
}

// Signals are left as they are. acqPoints comes from cfg_.recordPoints, so a length given to
// setRecord also survives *RST.
void SimHpModel::reset()
{
    for (Channel &c : ch) {
        c.range = 8.0; c.offset = 0.0; c.inverted = false; c.displayed = true; c.coupling = "DC"; c.probe = 1;
    }
    timeRange = 5e-3; timeDelay = 0.0;
    timeMode = cfg_.normalMode; trigMode = "AUTO"; acqType = "NORMAL";
    wavFormat = "BYTE"; byteOrder = "MSBF";
    vernier = false; joiningOn = true; running = true; dither = false;
    acqPoints = cfg_.recordPoints; wavPoints = 1000; wavSource = 1; measSource = 1; complete = 100;
}

void SimHpModel::setSignal(int channel, const SimSignal &s)
{
    if (channel >= 1 && channel <= 2)
        ch[channel - 1].signal = s;
}

// Both cfg_ and acqPoints are updated: the first keeps the value across reset and raises the cap
// that ACQ:POIN applies; the second makes it current now. Zero or negative lengths are refused.
bool SimHpModel::setRecord(int points)
{
    if (points < 1)
        return false;
    cfg_.recordPoints = points;
    acqPoints = points;
    return true;
}

// The sent count is the smaller of the requested and acquired points, never below 1, so xInc
// cannot divide by zero. For example, wavPoints 1000 with acqPoints 2000 sends 1000, and wavPoints
// 5000 sends 2000.
int SimHpModel::pointsSent() const { return std::max(1, std::min(wavPoints, acqPoints)); }

// The channel range is spread over 250 raw steps for bytes or 64000 for words. With range 8 V in
// byte mode a step is 0.032 V, so the full range maps to 128 ± 125.
double SimHpModel::yInc(int c) const
{
    return ch[c - 1].range / (wavFormat == "WORD" ? 64000.0 : 250.0);
}

// Each sample is taken at xOrigin + j*xInc, shifted by the centre, divided by yInc, raised by
// yRef, then rounded and clamped to 0..255 or 0..65535. For example, byte mode, range 8 V, offset
// 0 and v = 1 V give 1/0.032 + 128 = 159.25, sent as 159. Words go high byte first unless
// byteOrder is LSBF.
QByteArray SimHpModel::samples() const
{
    const Channel &c = ch[wavSource - 1];
    const SimSignal signal = entree(wavSource);
    const int n = pointsSent();
    const bool word = wavFormat == "WORD";
    const double inc = yInc(wavSource), ref = yRef(), top = word ? 65535.0 : 255.0;
    QByteArray d;
    d.reserve(word ? 2 * n : n);
    for (int j = 0; j < n; ++j) {
        const double v = signal.valueAt(xOrigin() + j * xInc());
        // An inverted channel's data are centred on the opposite of the offset, which the
        // host corrects by changing the sign of YOR: decoded, they give the input signal.
        const double centre = c.inverted ? -c.offset : c.offset;
        const double raw = std::clamp(std::round((v - centre) / inc + ref), 0.0, top);
        const auto r = static_cast<unsigned>(raw);
        if (!word) {
            d.append(char(r));
        } else if (byteOrder == "LSBF") {
            d.append(char(r & 0xff)); d.append(char(r >> 8));
        } else {
            d.append(char(r >> 8)); d.append(char(r & 0xff));
        }
    }
    return d;
}

// Numbers outside 1..2 give null, and every handler that uses this then does nothing and sends no
// reply. Per SimCall::suffix, a header without a number counts as 1.
SimHpModel::Channel *SimHpModel::chan(const SimCall &c)
{
    const int n = c.suffix(0);
    return (n >= 1 && n <= 2) ? &ch[n - 1] : nullptr;
}

namespace {
QString upperArg(const SimCall &c) { return c.args.trimmed().toUpper(); }

// Long reply form of a time-base mode word.
QString timeModeWord(const QString &a, const QString &normal)
{
    if (a.startsWith("NORM") || a == "MAIN") return normal;
    if (a.startsWith("DEL")) return "DELAYED";
    if (a.startsWith("WIND")) return "WINDOW";
    if (a == "XY") return "XY";
    if (a.startsWith("ROLL")) return "ROLL";
    return QString();
}

} // namespace

void SimHpModel::build()
{
    // Common commands.
    on("*IDN?", [this](SimEngine &e, const SimCall &) { e.replyText(cfg_.idn); });
    // Commands finish at once, so *OPC? answers 1 immediately. *OPC, *WAI and *CLS are accepted
    // with no effect.
    on("*OPC?", [](SimEngine &e, const SimCall &) { e.replyText(QByteArray("1")); });
    on("*OPC", [](SimEngine &, const SimCall &) {});
    on("*WAI", [](SimEngine &, const SimCall &) {});
    on("*CLS", [](SimEngine &, const SimCall &) {});
    on("*ESR?", [](SimEngine &e, const SimCall &) { e.replyInt(0); });
    on("*RST", [this](SimEngine &, const SimCall &) { reset(); });

    // Run control.
    on("RUN", [this](SimEngine &, const SimCall &) { running = true; });
    on("STOP", [this](SimEngine &, const SimCall &) { running = false; });
    on("SING", [this](SimEngine &, const SimCall &) { trigMode = "SINGLE"; running = false; });
    // The acquisition time is added to every reply that follows in the same line, so
    // ":DIG;:WAV:DATA?" returns its block acquireMs later.
    on("DIG", [this](SimEngine &e, const SimCall &) { running = false; e.addDelay(e.acquireMs); });
    on("DITH", [this](SimEngine &, const SimCall &c) { SimEngine::parseBool(c.args, dither); });

    // Channel display: :STATUS? CHAN1, :VIEW CHAN1, :BLANK CHAN1.
    on("STAT?", [this](SimEngine &e, const SimCall &c) {
        const int n = SimEngine::parseChannel(c.args);
        if (n >= 1 && n <= 2) e.replyBool(ch[n - 1].displayed);
    });
    on("VIEW", [this](SimEngine &, const SimCall &c) {
        const int n = SimEngine::parseChannel(c.args);
        if (n >= 1 && n <= 2) ch[n - 1].displayed = true;
    });
    on("BLAN", [this](SimEngine &, const SimCall &c) {
        const int n = SimEngine::parseChannel(c.args);
        if (n >= 1 && n <= 2) ch[n - 1].displayed = false;
    });

    // Time base.
    on("TIM:MODE?", [this](SimEngine &e, const SimCall &) { e.replyText(timeMode); });
    // Unrecognised words leave timeMode unchanged.
    on("TIM:MODE", [this](SimEngine &, const SimCall &c) {
        const QString w = timeModeWord(upperArg(c), cfg_.normalMode);
        if (!w.isEmpty()) timeMode = w;
    });
    on("TIM:RANG?", [this](SimEngine &e, const SimCall &) { e.replyNumber(timeRange); });
    // Ranges that are zero, negative or unparsable are ignored. TIM:SCAL and TIM:SCAL? tie the
    // scale to a 10-division screen: SCAL 1E-3 stores a range of 0.01 s.
    on("TIM:RANG", [this](SimEngine &, const SimCall &c) {
        double v; if (SimEngine::parseNumber(c.args, v) && v > 0) timeRange = v;
    });
    on("TIM:SCAL?", [this](SimEngine &e, const SimCall &) { e.replyNumber(timeRange / 10.0); });
    on("TIM:SCAL", [this](SimEngine &, const SimCall &c) {
        double v; if (SimEngine::parseNumber(c.args, v) && v > 0) timeRange = 10.0 * v;
    });
    on("TIM:DEL?", [this](SimEngine &e, const SimCall &) { e.replyNumber(timeDelay); });
    on("TIM:DEL", [this](SimEngine &, const SimCall &c) {
        // Any parsed delay is accepted, negative included.
        double v; if (SimEngine::parseNumber(c.args, v)) timeDelay = v;
    });
    on("TIM:VERN?", [this](SimEngine &e, const SimCall &) { e.replyBool(vernier); });
    on("TIM:VERN", [this](SimEngine &, const SimCall &c) { SimEngine::parseBool(c.args, vernier); });

    // Trigger and acquisition.
    on("TRIG:MODE?", [this](SimEngine &e, const SimCall &) { e.replyText(trigMode); });
    on("TRIG:MODE", [this](SimEngine &, const SimCall &c) {
        const QString a = upperArg(c);
        // AUTOL... is tested inside the AUTO branch because both words begin with AUTO. Unknown
        // words are ignored.
        if (a.startsWith("AUTO")) trigMode = a.startsWith("AUTOL") ? "AUTOLEVEL" : "AUTO";
        else if (a.startsWith("NORM")) trigMode = "NORMAL";
        else if (a.startsWith("SING")) trigMode = "SINGLE";
        else if (a.startsWith("TV")) trigMode = "TV";
    });
    on("ACQ:TYPE?", [this](SimEngine &e, const SimCall &) { e.replyText(acqType); });
    on("ACQ:TYPE", [this](SimEngine &, const SimCall &c) {
        const QString a = upperArg(c);
        if (a.startsWith("NORM")) acqType = "NORMAL";
        else if (a.startsWith("PEAK")) acqType = "PEAK";
        else if (a.startsWith("AVER")) acqType = "AVERAGE";
    });
    on("ACQ:POIN?", [this](SimEngine &e, const SimCall &) { e.replyInt(acqPoints); });
    // The request is capped at the record length: on the 54622D, 5000 stores 2000. Non-numeric or
    // non-positive values are ignored.
    on("ACQ:POIN", [this](SimEngine &, const SimCall &c) {
        bool ok; const int n = c.args.toInt(&ok);
        if (ok && n > 0) acqPoints = std::min(n, cfg_.recordPoints);
    });
    on("ACQ:COMP?", [this](SimEngine &e, const SimCall &) { e.replyInt(complete); });
    // Only 0 to 100 is kept.
    on("ACQ:COMP", [this](SimEngine &, const SimCall &c) {
        bool ok; const int n = c.args.toInt(&ok);
        if (ok && n >= 0 && n <= 100) complete = n;
    });

    // Display joining.
    if (cfg_.joining == Connect) {
        on("DISP:CONN?", [this](SimEngine &e, const SimCall &) { e.replyBool(joiningOn); });
        on("DISP:CONN", [this](SimEngine &, const SimCall &c) { SimEngine::parseBool(c.args, joiningOn); });
    } else if (cfg_.joining == Vectors) {
        on("DISP:VECT?", [this](SimEngine &e, const SimCall &) { e.replyBool(joiningOn); });
        on("DISP:VECT", [this](SimEngine &, const SimCall &c) { SimEngine::parseBool(c.args, joiningOn); });
    }

    // Channels.
    on("CHAN#:RANG?", [this](SimEngine &e, const SimCall &c) { if (auto *p = chan(c)) e.replyNumber(p->range); });
    on("CHAN#:RANG", [this](SimEngine &, const SimCall &c) {
        double v; if (auto *p = chan(c); p && SimEngine::parseNumber(c.args, v) && v > 0) p->range = v;
    });
    on("CHAN#:SCAL?", [this](SimEngine &e, const SimCall &c) { if (auto *p = chan(c)) e.replyNumber(p->range / 8.0); });
    on("CHAN#:SCAL", [this](SimEngine &, const SimCall &c) {
        double v; if (auto *p = chan(c); p && SimEngine::parseNumber(c.args, v) && v > 0) p->range = 8.0 * v;
    });
    on("CHAN#:OFFS?", [this](SimEngine &e, const SimCall &c) { if (auto *p = chan(c)) e.replyNumber(p->offset); });
    on("CHAN#:OFFS", [this](SimEngine &, const SimCall &c) {
        double v; if (auto *p = chan(c); p && SimEngine::parseNumber(c.args, v)) p->offset = v;
    });
    on("CHAN#:INV?", [this](SimEngine &e, const SimCall &c) { if (auto *p = chan(c)) e.replyBool(p->inverted); });
    on("CHAN#:INV", [this](SimEngine &, const SimCall &c) { if (auto *p = chan(c)) SimEngine::parseBool(c.args, p->inverted); });
    on("CHAN#:DISP?", [this](SimEngine &e, const SimCall &c) { if (auto *p = chan(c)) e.replyBool(p->displayed); });
    on("CHAN#:DISP", [this](SimEngine &, const SimCall &c) { if (auto *p = chan(c)) SimEngine::parseBool(c.args, p->displayed); });
    on("CHAN#:COUP?", [this](SimEngine &e, const SimCall &c) { if (auto *p = chan(c)) e.replyText(p->coupling); });
    on("CHAN#:COUP", [this](SimEngine &, const SimCall &c) {
        const QString a = upperArg(c);
        if (auto *p = chan(c); p && (a == "AC" || a == "DC" || a == "GND")) p->coupling = a;
    });

    // Waveform transfer.
    on("WAV:FORM?", [this](SimEngine &e, const SimCall &) { e.replyText(wavFormat); });
    // WORD is accepted only with cfg_.agilent, so other models stay in BYTE. samples, yInc, yRef
    // and the block width all follow wavFormat.
    on("WAV:FORM", [this](SimEngine &, const SimCall &c) {
        const QString a = upperArg(c);
        if (a == "BYTE" || (cfg_.agilent && a == "WORD")) wavFormat = a;
    });
    // The byte-order commands exist only with cfg_.agilent; on other models byteOrder keeps its
    // reset value.
    if (cfg_.agilent) {
        on("WAV:BYT?", [this](SimEngine &e, const SimCall &) { e.replyText(byteOrder); });
        on("WAV:BYT", [this](SimEngine &, const SimCall &c) {
            const QString a = upperArg(c);
            if (a == "LSBF" || a == "MSBF") byteOrder = a;
        });
    }
    on("WAV:SOUR?", [this](SimEngine &e, const SimCall &) { e.replyText("CHAN" + QString::number(wavSource)); });
    on("WAV:SOUR", [this](SimEngine &, const SimCall &c) {
        const int n = SimEngine::parseChannel(c.args);
        if (n >= 1 && n <= 2) wavSource = n;
    });
    on("WAV:POIN?", [this](SimEngine &e, const SimCall &) { e.replyInt(pointsSent()); });
    on("WAV:POIN", [this](SimEngine &, const SimCall &c) {
        bool ok; const int n = c.args.toInt(&ok);
        if (ok && n > 0) wavPoints = n;
    });
    on("WAV:XINC?", [this](SimEngine &e, const SimCall &) { e.replyNumber(xInc(), 5); });
    on("WAV:XOR?", [this](SimEngine &e, const SimCall &) { e.replyNumber(xOrigin(), 5); });
    on("WAV:XREF?", [](SimEngine &e, const SimCall &) { e.replyInt(0); });
    on("WAV:YINC?", [this](SimEngine &e, const SimCall &) { e.replyNumber(yInc(wavSource), 5); });
    // The origin sent is the channel offset even for an inverted channel; the centring in samples
    // accounts for that.
    on("WAV:YOR?", [this](SimEngine &e, const SimCall &) { e.replyNumber(ch[wavSource - 1].offset, 5); });
    on("WAV:YREF?", [this](SimEngine &e, const SimCall &) { e.replyInt(yRef()); });
    // The ten fields are 1 for WORD, 1 for PEAK, pointsSent, a fixed 1, xInc, xOrigin, 0 (as
    // WAV:XREF? answers), yInc, the offset (as WAV:YOR?) and yRef. Decoding raw as (raw -
    // yRef)*yInc + offset inverts samples: (159 - 128)*0.032 gives 0.992 V for the 1 V example.
    on("WAV:PRE?", [this](SimEngine &e, const SimCall &) {
        QByteArray p = QByteArray(wavFormat == "WORD" ? "1" : "0") + "," + (acqType == "PEAK" ? "1" : "0") + ","
            + QByteArray::number(pointsSent()) + ",1,"
            + SimEngine::formatNumber(xInc(), 5) + "," + SimEngine::formatNumber(xOrigin(), 5) + ",0,"
            + SimEngine::formatNumber(yInc(wavSource), 5) + ","
            + SimEngine::formatNumber(ch[wavSource - 1].offset, 5) + "," + QByteArray::number(yRef());
        e.replyText(p);
    });
    on("WAV:DATA?", [this](SimEngine &e, const SimCall &) { e.replyBlock(samples(), wavFormat == "WORD" ? 2 : 1); });

    // Automatic measurements on the signal fed to the source channel.
    on("MEAS:SOUR", [this](SimEngine &, const SimCall &c) {
        const int n = SimEngine::parseChannel(c.args);
        if (n >= 1 && n <= 2) measSource = n;
    });
    on("MEAS:SOUR?", [this](SimEngine &e, const SimCall &) { e.replyText("CHAN" + QString::number(measSource)); });
    // Each keyword answers for the channel named in its argument, or the source.
    struct M { const char *key; double SimMesures::*champ; };
    static const M meas[] = {
        {"MEAS:FREQ?", &SimMesures::freq}, {"MEAS:PER?", &SimMesures::per}, {"MEAS:VPP?", &SimMesures::vpp},
        {"MEAS:VAMP?", &SimMesures::vamp}, {"MEAS:VMAX?", &SimMesures::vmax}, {"MEAS:VMIN?", &SimMesures::vmin},
        {"MEAS:VAV?", &SimMesures::vav}, {"MEAS:VRMS?", &SimMesures::vrms}, {"MEAS:RIS?", &SimMesures::ris},
        {"MEAS:FALL?", &SimMesures::fall}, {"MEAS:DUTY?", &SimMesures::duty}, {"MEAS:PHAS?", &SimMesures::phase},
    };
    for (const M &m : meas) {
        const auto champ = m.champ;
        // champ is copied per entry, so each handler reads its own field. A channel argument
        // overrides measSource for that query only, without changing it.
        on(m.key, [this, champ](SimEngine &e, const SimCall &c) {
            int n = SimEngine::parseChannel(c.args);
            if (n < 1 || n > 2) n = measSource;
            // SimMesures::pour(champ) is passed as quoi for the field this handler reads.
            double x = mesures(n, SimMesures::pour(champ)).*champ;
            // Only valid values are scaled, so the Invalide marker is sent unchanged.
            if (champ == &SimMesures::duty && x < SimMesures::Invalide)
                x *= 100.0;   // in percent
            e.replyNumber(x, 5);
        });
    }

    // Probe factor: a number on the Agilent, "X1", "X10"... on the Hewlett-Packard.
    on("CHAN#:PROB?", [this](SimEngine &e, const SimCall &c) {
        if (auto *p = chan(c)) {
            if (cfg_.agilent) e.replyNumber(p->probe);
            else e.replyText("X" + QString::number(p->probe));
        }
    });
    // A leading X is stripped, so "X10" and "10" both set 10. Values from 1 to 1000 are kept after
    // rounding, so 2.6 becomes 3.
    on("CHAN#:PROB", [this](SimEngine &, const SimCall &c) {
        QString a = upperArg(c);
        if (a.startsWith('X')) a.remove(0, 1);
        double v;
        if (auto *p = chan(c); p && SimEngine::parseNumber(a, v) && v >= 1 && v <= 1000) p->probe = int(std::lround(v));
    });
}

// Both channel signals go to banc.entree, so input n may depend on either of them.
SimSignal SimHpModel::entree(int n) const { return banc.entree(n, ch[0].signal, ch[1].signal); }

// Only with banc.autoset. The per-division time goes to banc.regleBaseDeTemps by reference, with
// 10 divisions and channel 1's signal, and the result is written back as a 10-division range. This
// runs before every line and so replaces any range the host set.
void SimHpModel::prepare()
{
    if (!banc.autoset)
        return;
    double parDivision = timeRange / 10.0;
    banc.regleBaseDeTemps(parDivision, 10.0, ch[0].signal);
    timeRange = 10.0 * parDivision;
}

// Each trace's window is the channel's offset ± range/2 with range/8 per division; range 8 V and
// offset 1 V give -3..5 V. The other channel, 3 - n, is passed as the second trace. The time
// window is the screen: xOrigin over timeRange.
SimMesures SimHpModel::mesures(int n, int quoi) const
{
    const SimSignal s[2] = {entree(1), entree(2)};
    auto trace = [&](int k) {
        SimTrace t;
        t.signal = &s[k - 1];
        t.division = ch[k - 1].range / 8.0;
        t.bas = ch[k - 1].offset - ch[k - 1].range / 2.0;
        t.haut = ch[k - 1].offset + ch[k - 1].range / 2.0;
        return t;
    };
    const SimTrace a = trace(n), b = trace(3 - n);
    return SimMesures::de(a, &b, xOrigin(), timeRange, quoi);
}

