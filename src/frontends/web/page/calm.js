// The calm picture (#calm): the same frames without their motion
// (frontends/calm_view.h), switched while the reading goes on. Offered, not
// forced, when the browser says the reader prefers reduced motion: the
// control is marked and says so.
var calm = document.getElementById('calm');
var offer = document.getElementById('calm-offer');

// The program's view exists once a run has begun; each run is told.
function tellProgram() {
  if (page.started()) page.call('zuv_set_motion', null, ['number'], [calm.checked ? 1 : 0]);
}
calm.addEventListener('change', tellProgram);
page.on('runStarted', tellProgram);
if (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) {
  offer.classList.add('offered');
  offer.title += ' (your system asks for reduced motion)';
}
