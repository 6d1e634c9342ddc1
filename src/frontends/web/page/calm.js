// The calm picture (#calm), the page's own form of frontends/calm_view.h:
// the canvas takes a frame only once the frames have stopped changing for
// eight frames of emulated time (counted in the samples the program makes
// meanwhile), so a fade, a slide, the intro's and the exit's animations
// show as cuts to where they end and the raster bar, which changes every
// frame, not at all. Offered, not forced, where the browser prefers
// reduced motion.
var calm = document.getElementById('calm');
var offer = document.getElementById('calm-offer');
var showLines = page.answers.showLines, playAudio = page.answers.playAudio;
var latest = 0, heldSamples = -1;

function showLatest() {
  heldSamples = -1;
  if (latest) showLines(latest, 0, page.frameHeight);
}
// The program's frame stays in its memory: the latest is put whole once
// it has settled.
page.answers.showLines = function (rgba, firstLine, lineCount) {
  latest = rgba;
  if (!calm.checked) return showLines(rgba, firstLine, lineCount);
  heldSamples = 0;
};
page.answers.playAudio = function (samples) {
  if (heldSamples >= 0 && (heldSamples += samples.length) >= 8 * page.sampleRate / 70.086) showLatest();
  playAudio(samples);
};
calm.addEventListener('change', function () {
  if (!calm.checked) showLatest();
});
if (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) {
  offer.classList.add('offered');
  offer.title += ' (your system asks for reduced motion)';
}
