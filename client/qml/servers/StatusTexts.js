.pragma library
// The texts the status views show for figures: bandwidths, gigabytes, PTP offsets and temperatures.

// Kilobits per second: above 1 000 000 in Gb/s, above 1000 in Mb/s, else in Kb/s, each with one decimal.
function bandwidthText(kbps) {
    if (kbps > 1000000)
        return (kbps / 1000000).toFixed(1) + " Gb/s"
    if (kbps > 1000)
        return (kbps / 1000).toFixed(1) + " Mb/s"
    return Number(kbps).toFixed(1) + " Kb/s"
}

// Megabytes as gigabytes (1024 MB each) with one decimal.
function gigabytes(mb) {
    return (mb / 1024).toFixed(1)
}

// "used/totalGB" from megabytes.
function usedOfTotalText(usedMb, totalMb) {
    return gigabytes(usedMb) + "/" + gigabytes(totalMb) + "GB"
}

// Nanoseconds as microseconds with one decimal: -12345 -> "-12.3us".
function ptpOffsetText(ns) {
    return (ns / 1000).toFixed(1) + "us"
}

// A temperature the device reports; -1 and below mean none.
function temperatureText(celsius) {
    return celsius > -1 ? celsius + "\u00b0C" : "N/A"
}
