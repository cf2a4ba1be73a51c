/*
 * Runs the simulator's command engine: each received line is split into SCPI calls, each call
 * normalised to a key in the model's handler table and its handler run, which answers through
 * replyText or replyBlock. Those two apply the configured faults, once faultActive sees enough
 * queries, and hand the reply to push, which adds the line's delay and appends it to the list
 * processLine returns; out_ points at that list only while a line is processed, so replies at any
 * other time are dropped. SimSignal gives waveform samples, through the bench's low-pass filter
 * harmonic by harmonic when a corner is set. The static helpers read faults, numbers with
 * prefixes, booleans and channel names.
 */
#include "simengine.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <numbers>

// ---------------------------------------------------------------- SimSignal

double SimSignal::valueAt(double t) const
{
    // Filtered only with both a corner and a positive frequency; otherwise the ideal shapes below.
    if (coupure > 0.0 && frequency > 0.0) {
        // The steady state through the filter: each harmonic by its own gain and phase.
        const double w = 2.0 * std::numbers::pi * frequency * t + phaseDeg * std::numbers::pi / 180.0;
        // Harmonic k is scaled and shifted by the filter at k times the frequency.
        auto harmonique = [&](int k) {
            const double fk = k * frequency;
            return SimBanc::gain(coupure, fk) * std::sin(k * w + SimBanc::dephasage(coupure, fk) * std::numbers::pi / 180.0);
        };
        if (shape == Sine)
            return offset + amplitude * harmonique(1);
        double sum = 0.0;
        // Odd harmonics 1 to 199: square 4/π·Σ sin(kw)/k, triangle 8/π²·Σ ±sin(kw)/k² with signs
        // +, -, + for k = 1, 3, 5.
        for (int k = 1; k < 200; k += 2) {
            if (shape == Square)
                sum += harmonique(k) / k;
            else
                sum += ((k / 2) % 2 ? -1.0 : 1.0) * harmonique(k) / (double(k) * k);
        }
        const double scale = shape == Square ? 4.0 / std::numbers::pi : 8.0 / (std::numbers::pi * std::numbers::pi);
        return offset + amplitude * scale * sum;
    }
    const double arg = 2.0 * std::numbers::pi * frequency * t + phaseDeg * std::numbers::pi / 180.0;
    const double s = std::sin(arg);
    // High for sin ≥ 0, so the square starts high at arg = 0.
    if (shape == Square)
        return offset + (s >= 0.0 ? amplitude : -amplitude);
    if (shape == Triangle) // same phase as the sine: rises through 0 at arg = 0
        return offset + amplitude * (2.0 / std::numbers::pi) * std::asin(s);
    return offset + amplitude * s;
}

// Same values as valueAt, computed for all times at once.
void SimSignal::valeurs(const std::vector<double> &t, std::vector<double> &v) const
{
    const size_t n = t.size();
    v.resize(n);
    if (!(coupure > 0.0 && frequency > 0.0)) {
        for (size_t i = 0; i < n; ++i)
            v[i] = valueAt(t[i]);
        return;
    }
    // Harmonic k = 2j + 1 written a·sin(k·w) + b·cos(k·w): its weight in the shape, the
    // filter's gain and phase at k times the frequency.
    constexpr double pi = std::numbers::pi;
    // The same 100 odd harmonics as valueAt's loop.
    const int harmoniques = shape == Sine ? 1 : 100;
    const double scale = shape == Sine ? 1.0 : shape == Square ? 4.0 / pi : 8.0 / (pi * pi);
    std::vector<double> a(harmoniques), b(harmoniques);
    for (int j = 0; j < harmoniques; ++j) {
        const int k = 2 * j + 1;
        const double poids = shape == Sine ? 1.0 : shape == Square ? 1.0 / k : ((k / 2) % 2 ? -1.0 : 1.0) / (double(k) * k);
        const double g = amplitude * scale * poids * SimBanc::gain(coupure, k * frequency);
        const double p = SimBanc::dephasage(coupure, k * frequency) * pi / 180.0;
        // g·sin(kw + p) = g·cos p·sin(kw) + g·sin p·cos(kw).
        a[j] = g * std::cos(p);
        b[j] = g * std::sin(p);
    }
    // cos(k·w) and sin(k·w) at each time, from one odd harmonic to the next by a rotation of 2·w.
    std::vector<double> c(n), s(n), c2(n), s2(n);
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * pi * frequency * t[i] + phaseDeg * pi / 180.0;
        c[i] = std::cos(w);
        s[i] = std::sin(w);
        // cos 2w and sin 2w by the double-angle formulas.
        c2[i] = c[i] * c[i] - s[i] * s[i];
        s2[i] = 2.0 * s[i] * c[i];
        v[i] = 0.0;
    }
    // After adding harmonic k at every time, (c, s) is rotated by 2w by angle addition, becoming
    // cos and sin of (k+2)·w.
    for (int j = 0; j < harmoniques; ++j) {
        for (size_t i = 0; i < n; ++i) {
            v[i] += a[j] * s[i] + b[j] * c[i];
            const double ck = c[i] * c2[i] - s[i] * s2[i];
            s[i] = s[i] * c2[i] + c[i] * s2[i];
            c[i] = ck;
        }
    }
    // The offset is added once, after the harmonics.
    for (double &x : v)
        x += offset;
}

bool SimSignal::parse(const QString &text, SimSignal &out)
{
    const QStringList f = text.split(',');
    if (f.isEmpty() || f.size() > 5)
        return false;
    SimSignal s;
    const QString shape = f[0].trimmed().toLower();
    if (shape == "sine" || shape == "sin")
        s.shape = Sine;
    else if (shape == "square" || shape == "sq")
        s.shape = Square;
    else if (shape == "triangle" || shape == "tri")
        s.shape = Triangle;
    else
        return false;
    // Fields after the shape fill amplitude, frequency, phase and offset in that order; missing
    // ones keep SimSignal's defaults.
    double *fields[] = {&s.amplitude, &s.frequency, &s.phaseDeg, &s.offset};
    for (int i = 1; i < f.size(); ++i) {
        bool ok = false;
        const double v = f[i].trimmed().toDouble(&ok);
        // NaN and infinities are refused.
        if (!ok || !std::isfinite(v))
            return false;
        *fields[i - 1] = v;
    }
    // Phase and offset may be negative; frequency and amplitude may not.
    if (s.frequency < 0 || s.amplitude < 0)
        return false;
    out = s;
    return true;
}

// ---------------------------------------------------------------- SimFaults

bool SimFaults::add(const QString &text, QString *error)
{
    // Parts are lowercased "name" or "name=value"; parts already read stay applied when a later
    // part fails.
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed().toLower();
        const int eq = p.indexOf('=');
        const QString name = eq < 0 ? p : p.left(eq);
        const QString value = eq < 0 ? QString() : p.mid(eq + 1);
        bool ok = true;
        int n = 0;
        // A value, when given, must be an integer.
        if (!value.isEmpty())
            n = value.toInt(&ok);
        if (!ok) {
            if (error) *error = "bad fault value: " + part;
            return false;
        }
        // Flags take no value; late, zeros and tailzeros need one ≥ 0, lflate and oversize one >
        // 0; noise and blocknoise default to 8 bytes; badcount's value, optional, is the count's
        // offset. A value breaking these rules is reported as an unknown fault.
        if (name == "silence" && value.isEmpty()) silence = true;
        else if (name == "late" && !value.isEmpty() && n >= 0) lateMs = n;
        else if (name == "lflate" && !value.isEmpty() && n > 0) lfLateMs = n;
        else if (name == "noterm" && value.isEmpty()) noterm = true;
        else if (name == "noise" && n >= 0) noise = value.isEmpty() ? 8 : n;
        else if (name == "truncate" && value.isEmpty()) truncate = true;
        else if (name == "badcount") { badcount = true; if (!value.isEmpty()) badcountDelta = n; }
        else if (name == "blocknoise" && n >= 0) blocknoise = value.isEmpty() ? 8 : n;
        else if (name == "undef" && value.isEmpty()) undef = true;
        else if (name == "baddigits" && value.isEmpty()) baddigits = true;
        else if (name == "zeros" && !value.isEmpty() && n >= 0) zeros = n;
        else if (name == "tailzeros" && !value.isEmpty() && n >= 0) tailzeros = n;
        else if (name == "oversize" && !value.isEmpty() && n > 0) oversize = n;
        else if (name == "hangup" && value.isEmpty()) hangup = true;
        else {
            if (error) *error = "unknown fault: " + part;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- SimModel

QString SimModel::shortMnemonic(const QString &m) const
{
    // SCPI short form: first four letters, three when the fourth is a vowel.
    if (m.size() <= 4 || m.startsWith('*'))
        return m;
    static const QString vowels = "AEIOU";
    // The header arrives uppercased from split: "CHANNEL" keeps "CHAN", "TIMEBASE" with 'E' fourth
    // gives "TIM".
    if (vowels.contains(m[3]))
        return m.left(3);
    return m.left(4);
}

// A second handler for the same key replaces the first.
void SimModel::on(const QString &key, Handler h) { table_[key] = std::move(h); }

const SimModel::Handler *SimModel::find(const QString &key) const
{
    auto it = table_.find(key);
    // The pointer stays valid until the table is changed.
    return it == table_.end() ? nullptr : &it->second;
}

QStringList SimModel::keys() const
{
    QStringList k;
    for (const auto &e : table_)
        k << e.first;
    return k;
}

// ---------------------------------------------------------------- SimEngine

SimEngine::SimEngine(std::unique_ptr<SimModel> model) : model_(std::move(model)) {}

QList<SimCall> SimEngine::split(const QByteArray &line) const
{
    QList<SimCall> calls;
    // SCPI compound rule: a call without a leading colon continues the previous header's path, so
    // "CHAN1:SCAL 1;OFFS 0" makes the second call CHAN1:OFFS.
    QStringList path; // header path of the previous compound command
    const QString text = QString::fromLatin1(line);
    for (const QString &raw : text.split(';')) {
        const QString cmd = raw.trimmed();
        if (cmd.isEmpty())
            continue;
        SimCall c;
        int sp = 0;
        while (sp < cmd.size() && !cmd[sp].isSpace())
            ++sp;
        c.header = cmd.left(sp);
        c.args = cmd.mid(sp).trimmed();
        QString h = c.header.toUpper();
        c.query = h.endsWith('?');
        if (c.query)
            h.chop(1);
        QStringList parts;
        // Common commands stand alone and leave the path unchanged.
        if (h.startsWith('*')) {
            parts << h;
        } else {
            const bool rooted = h.startsWith(':');
            parts = h.split(':', Qt::SkipEmptyParts);
            if (!rooted && !path.isEmpty())
                parts = path + parts;
        }
        QStringList norm;
        // The lazy first group leaves all trailing digits to the second: "CHAN12" gives "CHAN" and
        // 12. An all-digit part keeps its digits, since the first group must not be empty.
        static const QRegularExpression tail("^(.*?)(\\d+)$");
        for (const QString &p : parts) {
            QString m = p;
            QString suffixMark;
            if (!m.startsWith('*')) {
                const auto match = tail.match(m);
                if (match.hasMatch() && !match.captured(1).isEmpty()) {
                    m = match.captured(1);
                    // Suffixes are taken from inherited path parts too, so OFFS above also carries
                    // 1.
                    c.suffixes << match.captured(2).toInt();
                    suffixMark = "#";
                }
            }
            // "CHANNEL1" and "CHAN1" both become "CHAN#".
            norm << model_->shortMnemonic(m) + suffixMark;
        }
        if (!h.startsWith('*')) {
            // The raw parts are kept, so suffixes are found again when the path is reused.
            path = parts;
            if (!path.isEmpty())
                path.removeLast();
        }
        // For example "CHAN#:SCAL?".
        c.key = norm.join(':') + (c.query ? "?" : "");
        calls << c;
    }
    return calls;
}

std::vector<SimReply> SimEngine::processLine(const QByteArray &line)
{
    std::vector<SimReply> out;
    // Handlers reply into `out` through out_; reset before returning so no pointer to the local
    // list is kept.
    out_ = &out;
    lineDelayMs_ = 0;
    // The line plus one byte for its terminator.
    rxBytes += line.size() + 1;
    model_->prepare();
    for (const SimCall &c : split(line)) {
        // Answered before queries are counted and without push, so it neither moves the fault
        // trigger nor adds to txBytes.
        if (c.key == "*SIMSTAT?") { // simulator's own counters, outside any dialect
            SimReply r;
            r.bytes = QByteArray::number(rxBytes) + "," + QByteArray::number(txBytes) + term_;
            out.push_back(r);
            continue;
        }
        // Unknown queries count too.
        if (c.query)
            ++queries_;
        const SimModel::Handler *h = model_->find(c.key);
        // An unknown command is recorded and logged, and the rest of the line still runs.
        if (!h) {
            unknown_ << c.header;
            std::fprintf(stderr, "ondivar-sim: unknown command \"%s\"\n", qPrintable(c.header + (c.args.isEmpty() ? QString() : " " + c.args)));
            continue;
        }
        (*h)(*this, c);
    }
    out_ = nullptr;
    return out;
}

// queries_ is raised before the handler runs, so with after = 2 the second query is the first
// faulted one; with 0 every reply is.
bool SimEngine::faultActive() const { return queries_ >= faults_.after; }

QByteArray SimEngine::noiseBytes(int count)
{
    QByteArray n;
    // One byte in four is a control code; CR, LF and '#' are never produced, so noise cannot end a
    // line or open a block.
    std::uniform_int_distribution<int> printable(32, 126), control(1, 31), pick(0, 3);
    for (int i = 0; i < count; ++i) {
        int b;
        if (pick(rng_) == 0) {
            do b = control(rng_); while (b == '\r' || b == '\n');
        } else {
            do b = printable(rng_); while (b == '#');
        }
        n.append(char(b));
    }
    // Make sure both kinds appear whenever there is room for both.
    if (count >= 2) {
        bool low = false, high = false;
        for (char ch : n) (static_cast<unsigned char>(ch) < 32 ? low : high) = true;
        if (!low) n[0] = '\x07';
        if (!high) n[n.size() - 1] = 'X';
    }
    return n;
}

void SimEngine::push(SimReply r)
{
    // lineDelayMs_ is zeroed at each line.
    r.delayMs += lineDelayMs_;
    // Counted before the split, so the total is the same either way.
    txBytes += r.bytes.size();
    // Only replies ending in CRLF and not ending the connection get their LF late.
    if (faults_.lfLateMs > 0 && faultActive() && r.bytes.endsWith("\r\n") && !r.hangup) {
        // The CR goes out with the reply, its LF a while later.
        r.bytes.chop(1);
        SimReply lf;
        lf.bytes = "\n";
        lf.delayMs = r.delayMs + faults_.lfLateMs;
        out_->push_back(r);
        out_->push_back(lf);
        return;
    }
    out_->push_back(r);
}

void SimEngine::replyText(const QByteArray &text)
{
    // Outside processLine there is no list to reply into.
    if (!out_)
        return;
    const bool f = faultActive();
    if (f && faults_.silence)
        return;
    SimReply r;
    if (f && faults_.noise > 0)
        r.bytes = noiseBytes(faults_.noise);
    r.bytes += text;
    if (!(f && faults_.noterm))
        r.bytes += term_;
    r.delayMs = f ? faults_.lateMs : 0;
    push(r);
}

void SimEngine::replyBlock(const QByteArray &data, int width)
{
    SimBlock b;
    b.data = data;
    b.width = width;
    replyBlock(b);
}

void SimEngine::replyBlock(SimBlock b)
{
    if (!out_)
        return;
    const bool f = faultActive();
    if (f && faults_.silence)
        return;
    // At least one byte per sample.
    const int w = std::max(1, b.width);
    QByteArray &d = b.data;
    // Data repeated or cut to `oversize` samples: 4 bytes of width 2 and oversize 5 give 10 bytes,
    // "abcdabcdab".
    if (f && faults_.oversize > 0 && !d.isEmpty()) {
        const QByteArray one = d;
        const qsizetype want = qsizetype(faults_.oversize) * w;
        d.clear();
        d.reserve(want);
        while (d.size() < want)
            d += one.left(want - d.size());
    }
    // A trailing partial sample is left untouched.
    const qsizetype samples = d.size() / w;
    if (f && faults_.zeros > 0 && samples > 0) {
        const qsizetype z = std::min<qsizetype>(faults_.zeros, samples);
        for (qsizetype k = 0; k < z; ++k) {
            // Zeroed samples spread evenly: 100 samples and 4 zeros give samples 0, 25, 50, 75.
            const qsizetype j = k * samples / z;
            for (int i = 0; i < w; ++i)
                d[j * w + i] = '\0';
        }
    }
    if (f && faults_.tailzeros > 0) {
        const qsizetype z = std::min<qsizetype>(faults_.tailzeros, samples);
        for (qsizetype i = (samples - z) * w; i < samples * w; ++i)
            d[i] = '\0';
    }
    qint64 declared = d.size();
    // Only the declared count moves, never below 0; the data keeps its size.
    if (f && faults_.badcount)
        declared = std::max<qint64>(0, declared + faults_.badcountDelta);

    QByteArray head;
    switch (b.framing) {
    case SimBlock::Ieee: {
        QByteArray count = QByteArray::number(declared);
        if (f && faults_.baddigits)
            for (char &c : count) c = char('A' + (c - '0'));
        // "#0" replaces the digit count; otherwise 1200 bytes give "#41200".
        head = f && faults_.undef ? QByteArray("#0") : "#" + QByteArray::number(count.size()) + count;
        break;
    }
    case SimBlock::Sefram: {
        // "W" + channel + 4-digit byte count C (8 + 2 per sample) + 8 characters.
        QByteArray count = QByteArray::number(declared + 8).rightJustified(4, '0').right(4);
        if (f && faults_.baddigits)
            count = "12A4";
        head = "WV" + count + "CH1 WORD";
        break;
    }
    case SimBlock::Rigol: {
        const quint32 n = quint32(declared);
        // The count as 32 bits, least significant byte first.
        head.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(n >> 24));
        break;
    }
    }
    SimReply r;
    if (f && faults_.noise > 0)
        r.bytes = noiseBytes(faults_.noise);
    r.bytes += b.prefix;
    if (f && faults_.blocknoise > 0)
        r.bytes += noiseBytes(faults_.blocknoise);
    r.bytes += head;
    r.bytes += b.extra;
    // Half the data and no terminator; with hangup the reply also asks for the connection to be
    // dropped.
    if (f && (faults_.truncate || faults_.hangup)) {
        r.bytes += d.left(d.size() / 2);
        r.hangup = faults_.hangup;
    } else {
        r.bytes += d;
        if (b.terminated && !(f && faults_.noterm))
            r.bytes += term_;
    }
    r.delayMs = f ? faults_.lateMs : 0;
    push(r);
}

QByteArray SimEngine::block(const QByteArray &data, qint64 declaredCount)
{
    // A negative declared count means the data's real size.
    const QByteArray count = QByteArray::number(declaredCount < 0 ? data.size() : declaredCount);
    QByteArray b = "#";
    b += QByteArray::number(count.size());
    b += count;
    b += data;
    return b;
}

QByteArray SimEngine::formatNumber(double v, int decimals)
{
    char buf[64];
    // Scientific notation: 1500 with 3 decimals gives "1.500E+03".
    std::snprintf(buf, sizeof buf, "%.*E", decimals, v);
    return QByteArray(buf);
}

bool SimEngine::parseNumber(const QString &text, double &v)
{
    // A number, then optional letters holding a prefix and a unit.
    static const QRegularExpression re(
        "^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*([A-Za-z]*)\\s*$");
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    double x = m.captured(1).toDouble();
    QString suf = m.captured(2);
    // Strip the unit, keep the prefix.
    static const char *units[] = {"HZ", "DEG", "PCT", "S", "V"};
    QString up = suf.toUpper();
    QString unit;
    for (const char *u : units) {
        if (up.endsWith(QLatin1String(u))) {
            unit = QLatin1String(u);
            up.chop(unit.size());
            suf.chop(unit.size());
            break;
        }
    }
    double mult = 1.0;
    if (up.isEmpty()) mult = 1.0;
    else if (up == "MA") mult = 1e6;
    else if (up == "M") mult = (unit == "HZ" && suf != "m") ? 1e6 : 1e-3; // MHZ is mega, mHz milli
    else if (up == "K") mult = 1e3;
    else if (up == "U") mult = 1e-6;
    else if (up == "N") mult = 1e-9;
    else if (up == "P") mult = 1e-12;
    else if (up == "G") mult = 1e9;
    else return false;
    v = x * mult;
    // An overflowing value such as "1e308G" is refused, though `v` has already been written.
    return std::isfinite(v);
}

bool SimEngine::parseBool(const QString &text, bool &b)
{
    const QString t = text.trimmed().toUpper();
    // Case and spaces are ignored.
    if (t == "ON" || t == "1") { b = true; return true; }
    if (t == "OFF" || t == "0") { b = false; return true; }
    return false;
}

int SimEngine::parseChannel(const QString &text)
{
    static const QRegularExpression re("^\\s*:?CHAN(?:NEL)?(\\d+)\\s*$", QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    // "CHAN2" and ":channel3" give 2 and 3; anything else gives 0, as does "CHAN0".
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
