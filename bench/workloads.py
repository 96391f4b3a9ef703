"""Configurations and texts of the benchmark."""

WORD_TO_SYMBOL = {
    # English
    "comma": ",", "period": ".", "full stop": ".", "question mark": "?",
    "exclamation mark": "!", "colon": ":", "semicolon": ";", "dash": "-", "hyphen": "-",
    "open bracket": "(", "close bracket": ")", "open quote": "\"", "close quote": "\"",
    "apostrophe": "'", "slash": "/", "backslash": "\\", "at sign": "@", "hash sign": "#",
    "percent sign": "%", "ampersand": "&", "new line": "\n", "new paragraph": "\n\n",
    # Russian
    "запятая": ",", "точка": ".", "вопросительный знак": "?", "восклицательный знак": "!",
    "двоеточие": ":", "точка с запятой": ";", "тире": "—", "дефис": "-",
    "открыть скобку": "(", "закрыть скобку": ")", "кавычки": "\"", "апостроф": "'",
    "слеш": "/", "собака": "@", "решётка": "#", "процент": "%", "новая строка": "\n",
    "новый абзац": "\n\n",
}

COMMAND_CONFIGS = [
    ("stop_key", "stop_mic", ["stop listening", "стоп"]),
    ("pause_key", "pause_mic", ["pause listening", "пауза", "подожди"]),
    ("undo_key", "undo", ["undo that", "отмени"]),
    ("redo_key", "redo", ["redo that"]),
    ("enter_key", "press_enter", ["press enter", "нажми ввод", "enter"]),
    ("tab_key", "press_tab", ["press tab", "табуляция"]),
    ("select_key", "select_all", ["select all", "выдели всё"]),
    ("copy_key", "copy", ["copy that", "копируй"]),
    ("paste_key", "paste", ["paste that", "вставь"]),
    ("cut_key", "cut", ["cut that"]),
    ("delete_key", "delete_word", ["delete word", "удали слово"]),
    ("line_key", "delete_line", ["delete line", "удали строку"]),
    ("caps_key", "caps_on", ["caps on"]),
    ("nocaps_key", "caps_off", ["caps off"]),
    ("space_key", "press_space", ["press space", "пробел"]),
    ("home_key", "go_home", ["go to start", "в начало"]),
    ("end_key", "go_end", ["go to end", "в конец"]),
    ("save_key", "save", ["save file", "сохрани"]),
    ("send_key", "send", ["send message", "отправь", "send it"]),
    ("lang_key", "switch_language", ["switch language", "смени язык"]),
]

UTTERANCE = (
    "so the meeting is at three comma then we go home period new line "
    "please check the report question mark stop listening"
)
WHISPER_UTTERANCE = (
    "So, the meeting is at three. Comma, then we go home. Period. New line. "
    "Please check the report? Question mark. Stop listening."
)
CYRILLIC_UTTERANCE = (
    "итак встреча в три часа запятая потом идём домой точка новая строка "
    "проверь отчёт вопросительный знак стоп"
)


# Texts that str.lower does not lower code point by code point, so that the module lowers a
# copy: Turkish with U+0130 (it lowers to two code points, so positions are mapped), in the
# text and in a key; Greek with capital sigma (its lower case depends on its neighbours), in
# the text and in a key.
TURKISH_WORD_TO_SYMBOL = {
    "virgül": ",", "nokta": ".", "soru işareti": "?", "ünlem işareti": "!",
    "İki nokta": ":", "yeni satır": "\n", "tire": "-",
}
TURKISH_UTTERANCE = (
    "toplantı İzmir'de saat üçte virgül sonra eve gidiyoruz nokta yeni satır "
    "İki nokta raporu kontrol et soru işareti"
)
GREEK_WORD_TO_SYMBOL = {
    "κόμμα": ",", "τελεία": ".", "ερωτηματικό": "?", "νέα γραμμή": "\n",
    "ΤΕΛΟΣ ΚΕΙΜΕΝΟΥ": "\n\n",
}
GREEK_UTTERANCE = (
    "ΣΥΝΑΝΤΗΣΗ στις τρεις κόμμα μετά πάμε σπίτι τελεία νέα γραμμή "
    "έλεγξε την αναφορά ερωτηματικό ΤΕΛΟΣ ΚΕΙΜΕΝΟΥ"
)


def large_mapping(count):
    """`count` generated phrases of one to three words, plus the real symbol words."""
    syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "zu", "be", "do", "fa"]
    mapping = {}
    k = 0
    while len(mapping) < count:
        a = syllables[k % 12] + syllables[(k // 12) % 12] + syllables[(k // 144) % 12]
        words = [a, syllables[(k // 7) % 12] + "x"][: 1 + k % 2]
        mapping[" ".join(words) + str(k)] = f"<{k}>"
        k += 1
    mapping.update(WORD_TO_SYMBOL)
    return mapping


def long_text(length, base=UTTERANCE):
    """`base` repeated to `length` code points, cut at a word end."""
    reps = length // (len(base) + 1) + 1
    text = " ".join([base] * reps)[:length]
    return text


# Whisper transcripts, cleaned up before the words are replaced: the utterance of a Whisper
# recogniser with a configuration of 10 symbols, beside the same call with engine "google"; the
# text Whisper makes of silence (a run of ellipses); a long transcript.
WHISPER_WORD_TO_SYMBOL = {
    "comma": ",", "period": ".", "full stop": ".", "question mark": "?",
    "exclamation mark": "!", "colon": ":", "semicolon": ";", "dash": "-", "new line": "\n",
    "new paragraph": "\n\n",
}
WHISPER_SENTENCES = "So, the meeting is at three. Comma, then we go home. Period. New line."
HALLUCINATION = "Thank you. " + "... " * 3000 + "Bye."
# A transcript that is not ASCII: German, with words in title case that begin with a letter
# beyond ASCII, and a Greek name (a capital sigma, lowered by str.lower).
GERMAN_WORD_TO_SYMBOL = {"komma": ",", "punkt": ".", "fragezeichen": "?", "neue zeile": "\n"}
WHISPER_GERMAN_SENTENCES = ("Guten Morgen. Über das Wetter, Komma, reden wir später. Punkt. "
                            "Äpfel und Öl? Fragezeichen. Σωκράτης kommt. Neue Zeile.")


def whisper_transcript(length):
    """Sentences of WHISPER_UTTERANCE and WHISPER_SENTENCES to `length` code points."""
    return long_text(length, WHISPER_SENTENCES + " " + WHISPER_UTTERANCE)


# The gate's Whisper workloads (bench/gate.py): (name, function, arguments, configurations,
# calls), each Whisper utterance beside its google twin.
WHISPER_GATE_WORKLOADS = (
    ("Whisper utterance", "process_text",
     "w.WHISPER_SENTENCES, w.WHISPER_WORD_TO_SYMBOL, 'whisper'", ("same",), 20),
    ("Whisper utterance, engine google", "process_text",
     "w.WHISPER_SENTENCES, w.WHISPER_WORD_TO_SYMBOL", ("same",), 20),
    ("Whisper utterance", "parse_text_to_actions",
     "w.WHISPER_SENTENCES, w.WHISPER_WORD_TO_SYMBOL, w.COMMAND_CONFIGS, 'whisper'", ("same",), 20),
    ("Whisper utterance, engine google", "parse_text_to_actions",
     "w.WHISPER_SENTENCES, w.WHISPER_WORD_TO_SYMBOL, w.COMMAND_CONFIGS", ("same",), 20),
    ("Whisper German utterance", "process_text",
     "w.WHISPER_GERMAN_SENTENCES, w.GERMAN_WORD_TO_SYMBOL, 'whisper'", ("same",), 20),
    ("Whisper hallucination", "process_text",
     "w.HALLUCINATION, w.WHISPER_WORD_TO_SYMBOL, 'whisper'", ("same",), 4),
    ("100,000 Whisper transcript", "process_text",
     "w.whisper_transcript(100_000), w.WHISPER_WORD_TO_SYMBOL, 'whisper'", ("same",), 2),
    ("100,000 Whisper transcript", "parse_text_to_actions",
     "w.whisper_transcript(100_000), w.WHISPER_WORD_TO_SYMBOL, w.COMMAND_CONFIGS, 'whisper'",
     ("same",), 2),
)
