// Keeps every refusal of the page's Content-Security-Policy, from the start
// of the page on, for the suite to read: window.cspViolations.
window.cspViolations = [];
document.addEventListener('securitypolicyviolation', (event) => {
  window.cspViolations.push({
    directive: event.effectiveDirective, blocked: event.blockedURI, sample: event.sample,
    source: `${event.sourceFile}:${event.lineNumber}`,
  });
}, true);
