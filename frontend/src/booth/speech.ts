// Reading the screen aloud with the browser's speech synthesis, in a Spanish
// voice when the device has one.

/** The subset of a voice that the choice looks at. */
export interface VoiceInfo {
  lang: string;
}

/** es-CO first, then any other Spanish voice; nothing leaves the default voice. */
export function pickVoice<V extends VoiceInfo>(voices: readonly V[]): V | undefined {
  const lang = (v: V) => v.lang.replace('_', '-').toLowerCase();
  return (
    voices.find((v) => lang(v) === 'es-co') ??
    voices.find((v) => lang(v) === 'es' || lang(v).startsWith('es-'))
  );
}

export function canSpeak(): boolean {
  return (
    typeof window !== 'undefined' &&
    'speechSynthesis' in window &&
    typeof window.SpeechSynthesisUtterance === 'function'
  );
}

/** Reads `texts` one after the other, in place of whatever was being read. */
export function speak(texts: string[]): void {
  if (!canSpeak()) return;
  const synthesis = window.speechSynthesis;
  synthesis.cancel();
  const voice = pickVoice(synthesis.getVoices());
  for (const text of texts) {
    const utterance = new SpeechSynthesisUtterance(text);
    if (voice) utterance.voice = voice;
    // Without a voice list yet, the language still lets the browser pick a Spanish one.
    utterance.lang = voice?.lang ?? 'es-CO';
    synthesis.speak(utterance);
  }
}

export function stopSpeaking(): void {
  if (canSpeak()) window.speechSynthesis.cancel();
}
