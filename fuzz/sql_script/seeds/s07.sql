UPDATE B SET Note = 'changed', Data = Note, L = False;
ALTER TABLE B ADD (Extra INTEGER);
DELETE FROM B WHERE N = 2;
SELECT N, Note, Data, Extra FROM B