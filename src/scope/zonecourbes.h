#pragma once
// The drawing area of the oscilloscope windows: the channels of the last read drawn with
// TgrapheOsc (CH1 blue, CH2 red) on its graticule, and the two vertical markers of the part
// of the record kept. The samples are copied, so a read that refills the buffers does not
// show until it is over. Above the graticule, in its top-left corner, the time and the
// volts of one division of that graticule, from the scaling read with the samples.
#include "measure/graphe.h"

#include <QList>
#include <QRect>
#include <QWidget>
#include <array>

// The scaling read with the samples: seconds from one sample to the next, volts of one raw
// step of CH1 and CH2 (index 0 unused). Zero or NaN: not known, nothing written for it.
struct TPasEchantillons {
    double temps = 0;
    std::array<double, 3> volts{};
};

// One text of the scale line: "500 µs/div" (voie 0), "CH1 1 V/div", "CH2 200 mV/div", and
// the rectangle it is written into, in the widget's pixels.
struct TTexteEchelle {
    int voie = 0;
    QString texte;
    QRect rect;
};

class TZoneCourbes : public QWidget {
    Q_OBJECT
public:
    explicit TZoneCourbes(QWidget *parent = nullptr);

    // No record: the graticule alone.
    void efface();
    // The raw samples of the channels read, n per channel; nullptr for a channel left out
    // (inactive, switched off, not read). enveloppe: peak-detect record, samples 2j and
    // 2j + 1 are the minimum and maximum of slot j. The vertical range is that of the
    // samples shown, with a small margin.
    void montre(const qint32 *ch1, const qint32 *ch2, int n, bool enveloppe = false);
    // The scaling of the next records shown (montre).
    void setPas(const TPasEchantillons &p);
    // The time of one of the graticule's 10 horizontal divisions and the volts of one of its
    // 8 vertical divisions for each channel drawn, laid out from the top-left corner on as
    // many lines as the width needs; empty without a record or a known scaling.
    QList<TTexteEchelle> textesEchelles() const;

    // Markers at the record's sample indices debut and fin; sansMarques removes them.
    void marque(int debut, int fin);
    void sansMarques();

    bool aDesCourbes() const { return g_.NbrePoints > 0; }
    // The graph as last drawn: its mapping (GrandeurToEcran) gives where a sample lands.
    const TgrapheOsc &graphe() const { return g_; }
    // The rectangle the graph is drawn into, in the widget's pixels: below the scale texts.
    TRectangle cadre() const;

    QSize sizeHint() const override { return {480, 360}; }
    QSize minimumSizeHint() const override { return {240, 180}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The mapping for the current size, as DrawG sets it (for the tests before a paint).
    void cale();
    // Height of the band of the scale texts above the graticule (0 without them).
    int hauteurEchelles() const;
    TgrapheOsc g_;
    TPasEchantillons pas_;
};
