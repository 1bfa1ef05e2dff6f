<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>QVBExplorer</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>Stored Size</source>
        <translation>Stored Size</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>Copier la cellule</source>
        <translation>Copy cell</translation>
    </message>
    <message>
        <source>Copier la ligne</source>
        <translation>Copy line</translation>
    </message>
    <message>
        <source>Copier les lignes</source>
        <translation>Copy lines</translation>
    </message>
    <message>
        <source>Largeur Automatique</source>
        <translation>Automatic Width</translation>
    </message>
    <message>
        <source>Largeur Minimale</source>
        <translation>Minimum Width</translation>
    </message>
    <message>
        <source>Largeur Personnalisée...</source>
        <translation>Custom Width...</translation>
    </message>
    <message>
        <source>Custom Width</source>
        <translation>Custom Width</translation>
    </message>
    <message>
        <source>Enter width in pixels</source>
        <translation>Enter width in pixels</translation>
    </message>
    <message>
        <source>Défilement ici</source>
        <translation>Scroll Here</translation>
    </message>
    <message>
        <source>Debut</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Fin</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Page précédente</source>
        <translation>Page Up</translation>
    </message>
    <message>
        <source>Page suivante</source>
        <translation>Page Down</translation>
    </message>
    <message>
        <source>Filter this folder: part of a name or masks (*.png)</source>
        <translation>Filter this folder: part of a name or masks (*.png)</translation>
    </message>
    <message>
        <source>Filter this folder</source>
        <translation>Filter this folder</translation>
    </message>
    <message>
        <source>&amp;Find in archive...</source>
        <translation>&amp;Find in archive...</translation>
    </message>
    <message>
        <source>Find in archive</source>
        <translation>Find in archive</translation>
    </message>
    <message>
        <source>Name, part of a name or masks (*.png; *.txt)</source>
        <translation>Name, part of a name or masks (*.png; *.txt)</translation>
    </message>
    <message>
        <source>Find entries named</source>
        <translation>Find entries named</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>Entries found</source>
        <translation>Entries found</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Type a name, part of a name or a mask such as *.png.</source>
        <translation>Type a name, part of a name or a mask such as *.png.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Open an archive and wait for running work to end, then search.</source>
        <translation>Open an archive and wait for running work to end, then search.</translation>
    </message>
    <message>
        <source>No entry found.</source>
        <translation>No entry found.</translation>
    </message>
    <message>
        <source>The first %d entries found are shown.</source>
        <translation>The first %d entries found are shown.</translation>
    </message>
    <message>
        <source>%d entries found.</source>
        <translation>%d entries found.</translation>
    </message>
    <message>
        <source>E&amp;xtract selected...</source>
        <translation>E&amp;xtract selected...</translation>
    </message>
    <message>
        <source>Extracting %d / %d: %s</source>
        <translation>Extracting %d / %d: %s</translation>
    </message>
    <message>
        <source>Extraction cancelled: the files written so far are complete.</source>
        <translation>Extraction cancelled: the files written so far are complete.</translation>
    </message>
    <message>
        <source>Cannot extract to "%s"</source>
        <translation>Cannot extract to "%s"</translation>
    </message>
    <message>
        <source>&amp;Test archive</source>
        <translation>&amp;Test archive</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Properties</translation>
    </message>
    <message>
        <source>Testing %s</source>
        <translation>Testing %s</translation>
    </message>
    <message>
        <source>Test cancelled.</source>
        <translation>Test cancelled.</translation>
    </message>
    <message>
        <source>Cannot test "%s"</source>
        <translation>Cannot test "%s"</translation>
    </message>
    <message>
        <source>Checking the SHA3-256 of %s</source>
        <translation>Checking the SHA3-256 of %s</translation>
    </message>
    <message>
        <source>Cannot show the properties</source>
        <translation>Cannot show the properties</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Entry</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>Entries that failed</source>
        <translation>Entries that failed</translation>
    </message>
    <message>
        <source>Test of the archive</source>
        <translation>Test of the archive</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>enciphered: not tested without the archive's key</source>
        <translation>enciphered: not tested without the archive's key</translation>
    </message>
    <message>
        <source> (the entry is enciphered: is the key right?)</source>
        <translation> (the entry is enciphered: is the key right?)</translation>
    </message>
    <message>
        <source>decoded %d bytes, the directory says %d</source>
        <translation>decoded %d bytes, the directory says %d</translation>
    </message>
    <message>
        <source>a digest entry must hold 32 bytes</source>
        <translation>a digest entry must hold 32 bytes</translation>
    </message>
    <message>
        <source>the SHA3-256 digest does not match %s</source>
        <translation>the SHA3-256 digest does not match %s</translation>
    </message>
    <message>
        <source>All %d entries are good; %d digests match.</source>
        <translation>All %d entries are good; %d digests match.</translation>
    </message>
    <message>
        <source>All %d entries are good.</source>
        <translation>All %d entries are good.</translation>
    </message>
    <message>
        <source>%d of %d entries tested failed.</source>
        <translation>%d of %d entries tested failed.</translation>
    </message>
    <message>
        <source>%d enciphered entries were not tested: open the archive with its key to test them.</source>
        <translation>%d enciphered entries were not tested: open the archive with its key to test them.</translation>
    </message>
    <message>
        <source>%d bytes</source>
        <translation>%d bytes</translation>
    </message>
    <message>
        <source>Stored</source>
        <translation>Stored</translation>
    </message>
    <message>
        <source>Fast LZ</source>
        <translation>Fast LZ</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>RC5 (enciphered)</source>
        <translation>RC5 (enciphered)</translation>
    </message>
    <message>
        <source>LZMA with the x86 filter</source>
        <translation>LZMA with the x86 filter</translation>
    </message>
    <message>
        <source>Unknown style %d</source>
        <translation>Unknown style %d</translation>
    </message>
    <message>
        <source>the digest entry cannot be read: %s</source>
        <translation>the digest entry cannot be read: %s</translation>
    </message>
    <message>
        <source>the entry is enciphered: give the key to check it</source>
        <translation>the entry is enciphered: give the key to check it</translation>
    </message>
    <message>
        <source>the entry cannot be read: %s</source>
        <translation>the entry cannot be read: %s</translation>
    </message>
    <message>
        <source>Contains</source>
        <translation>Contains</translation>
    </message>
    <message>
        <source>%d files, %d folders</source>
        <translation>%d files, %d folders</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Enciphered</source>
        <translation>Enciphered</translation>
    </message>
    <message>
        <source>Yes (RC5)</source>
        <translation>Yes (RC5)</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>bytes %d to %d of the archive</source>
        <translation>bytes %d to %d of the archive</translation>
    </message>
    <message>
        <source>none (no .sha3 companion)</source>
        <translation>none (no .sha3 companion)</translation>
    </message>
    <message>
        <source>Good: the entry matches it.</source>
        <translation>Good: the entry matches it.</translation>
    </message>
    <message>
        <source>Bad: the entry's SHA3-256 is %s.</source>
        <translation>Bad: the entry's SHA3-256 is %s.</translation>
    </message>
    <message>
        <source>Not checked: %s.</source>
        <translation>Not checked: %s.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Select a file to preview it.</source>
        <translation>Select a file to preview it.</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>%s is not a picture this program can show.</source>
        <translation>%s is not a picture this program can show.</translation>
    </message>
    <message>
        <source>&amp;Preview pane</source>
        <translation>&amp;Preview pane</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>%d entries selected.</source>
        <translation>%d entries selected.</translation>
    </message>
    <message>
        <source>%s is too large to preview (%s).</source>
        <translation>%s is too large to preview (%s).</translation>
    </message>
    <message>
        <source>%s cannot be shown: %s</source>
        <translation>%s cannot be shown: %s</translation>
    </message>
    <message>
        <source>Cannot drag the entries</source>
        <translation>Cannot drag the entries</translation>
    </message>
    <message>
        <source>Preparing the drag: %s</source>
        <translation>Preparing the drag: %s</translation>
    </message>
    <message>
        <source>The entries are ready: drag them again.</source>
        <translation>The entries are ready: drag them again.</translation>
    </message>
    <message>
        <source>Create a new archive from these folders?%s</source>
        <translation>Create a new archive from these folders?%s</translation>
    </message>
    <message>
        <source>F&amp;ile</source>
        <translation>F&amp;ile</translation>
    </message>
    <message>
        <source>&amp;Create a New QVB...</source>
        <translation>&amp;Create a New QVB...</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Open &amp;Recent</translation>
    </message>
    <message>
        <source>Re&amp;load</source>
        <translation>Re&amp;load</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Export folder...</source>
        <translation>&amp;Export folder...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%d Files</source>
        <translation>%d Files</translation>
    </message>
    <message>
        <source>%.1f kB uncompressed ( %.1f kB compressed )</source>
        <translation>%.1f kB uncompressed ( %.1f kB compressed )</translation>
    </message>
    <message>
        <source>Reading %s...</source>
        <translation>Reading %s...</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>Fichier protégé par mot de passe</source>
        <translation>Password-protected file</translation>
    </message>
    <message>
        <source>Entrez la clé</source>
        <translation>Enter the key</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Folders and files</source>
        <translation>Folders and files</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Rapport d&apos;erreur</source>
        <translation>Error report</translation>
    </message>
    <message>
        <source>Un événement imprévu vient d&apos;avoir lieu, le système d&apos;exploitation et/ou l&apos;application sont potentiellement devenus instable, afin de préserver l&apos;intégrité des données déjà enregistrées, l&apos;application va être fermée.</source>
        <translation>An unexpected event has just occurred and the operating system and/or the application may have become unstable. To keep the data already saved intact, the application will close.</translation>
    </message>
    <message>
        <source>Merci de ne pas envoyer une capture d&apos;écran de cet écran mais bien le rapport d&apos;erreur.</source>
        <translation>Please do not send a screenshot of this screen but the error report itself.</translation>
    </message>
    <message>
        <source>Un rapport contenant des détails sur l&apos;erreur a été généré, vous pouvez le consulter à l&apos;aide des boutons ci-dessous ou l&apos;envoyer au support technique Velmora pour investigations. Dans ce dernier cas, merci de préciser au mieux le contexte et les actions qui ont conduit à cette erreur.</source>
        <translation>A report with details of the error has been written. You can read it with the buttons below or send it to Velmora technical support for investigation; if you do, please describe as well as you can the context and the actions that led to this error.</translation>
    </message>
    <message>
        <source>Consulter les détails...</source>
        <translation>View the details...</translation>
    </message>
    <message>
        <source>Envoyer le rapport...</source>
        <translation>Send the report...</translation>
    </message>
    <message>
        <source>Quitter</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>&amp;Add files...</source>
        <translation>&amp;Add files...</translation>
    </message>
    <message>
        <source>Add &amp;folder...</source>
        <translation>Add &amp;folder...</translation>
    </message>
    <message>
        <source>&amp;New folder...</source>
        <translation>&amp;New folder...</translation>
    </message>
    <message>
        <source>&amp;Rename...</source>
        <translation>&amp;Rename...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Add files</translation>
    </message>
</context>
</TS>
